#pragma once

// Qt Multimedia's PulseAudio sink in this Qt asks the sound server to drain its stream whenever the
// stream runs dry at the end of its data, and names the sink itself as the target of the answer.
// Closing the sink does not take that request back: a player freed, or handed its next clip, just
// as a clip ends can be answered after it is gone, and PulseAudio's thread then calls into a freed
// sink. pulse_drain_guard.cpp stands in front of libpulse for the two calls involved: each drain's
// target is held in a ticket, the stream's disconnect voids its tickets, and an answer that comes
// later reaches nobody. The bookkeeping below is what those two calls run, apart so tests can
// drive it without a sound server.

namespace zyv::pulse_drain {

// A drain's answer as libpulse delivers it (pa_stream_success_cb_t).
using Callback = void (*)(void* stream, int success, void* userdata);

struct Ticket;

// Holds a drain request's callback and target until the server answers or the stream goes.
Ticket* open(void* stream, Callback callback, void* userdata);
// The stream is disconnecting: none of its open tickets may reach its target any more.
void voidTicketsOf(void* stream);
// The server's answer: the target's callback runs if the stream has not disconnected since.
void answer(Ticket* ticket, void* stream, int success);
// The request is finished (answered or cancelled): the ticket is freed.
void close(Ticket* ticket);

// Tickets not yet closed, and every drain with a target that went through the guard so far.
int openTickets();
int guardedDrains();

} // namespace zyv::pulse_drain
