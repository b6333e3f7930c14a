#include "platform/audio/pulse_drain_guard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <dlfcn.h>

namespace zyv::pulse_drain {

struct Ticket {
    void* stream;
    Callback callback;
    void* userdata;
    bool live = true;
};

namespace {

std::mutex g_mutex;
std::vector<Ticket*> g_open;   // few at a time: one per stream that ran dry and is not yet answered
std::atomic<int> g_guarded{0};

} // namespace

Ticket* open(void* stream, Callback callback, void* userdata)
{
    auto* ticket = new Ticket{stream, callback, userdata};
    const std::lock_guard lock(g_mutex);
    g_open.push_back(ticket);
    g_guarded.fetch_add(1, std::memory_order_relaxed);
    return ticket;
}

void voidTicketsOf(void* stream)
{
    const std::lock_guard lock(g_mutex);
    for (Ticket* ticket : g_open)
        if (ticket->stream == stream)
            ticket->live = false;
}

void answer(Ticket* ticket, void* stream, int success)
{
    Callback callback = nullptr;
    void* userdata = nullptr;
    {
        const std::lock_guard lock(g_mutex);
        if (!ticket->live)
            return;
        callback = ticket->callback;
        userdata = ticket->userdata;
    }
    // Outside the lock: the callback may drain or disconnect in turn. The stream cannot disconnect
    // meanwhile, as libpulse runs this answer and the disconnect each under its mainloop's lock.
    if (callback)
        callback(stream, success, userdata);
}

void close(Ticket* ticket)
{
    {
        const std::lock_guard lock(g_mutex);
        g_open.erase(std::remove(g_open.begin(), g_open.end(), ticket), g_open.end());
    }
    delete ticket;
}

int openTickets()
{
    const std::lock_guard lock(g_mutex);
    return int(g_open.size());
}

int guardedDrains() { return g_guarded.load(std::memory_order_relaxed); }

} // namespace zyv::pulse_drain

// The two libpulse calls, defined here so that they come before libpulse's own in the lookup
// order of every program (and of the application module, which exports them); each forwards to
// the next definition, libpulse's.
struct pa_stream;
struct pa_operation;

namespace {

using PulseSuccessCallback = void (*)(pa_stream*, int, void*);
using PulseNotifyCallback = void (*)(pa_operation*, void*);

enum { kOperationRunning = 0 };   // pa_operation_state_t: running, done, cancelled

template <typename F>
F nextDefinition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void answerTicket(pa_stream* stream, int success, void* userdata)
{
    zyv::pulse_drain::answer(static_cast<zyv::pulse_drain::Ticket*>(userdata), stream, success);
}

void closeTicketWhenFinished(pa_operation* operation, void* userdata)
{
    static const auto state = nextDefinition<int (*)(pa_operation*)>("pa_operation_get_state");
    if (state && state(operation) != kOperationRunning)
        zyv::pulse_drain::close(static_cast<zyv::pulse_drain::Ticket*>(userdata));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) pa_operation* pa_stream_drain(pa_stream* stream, PulseSuccessCallback callback,
                                                                     void* userdata)
{
    static const auto drain = nextDefinition<pa_operation* (*)(pa_stream*, PulseSuccessCallback, void*)>(
        "pa_stream_drain");
    static const auto watch = nextDefinition<void (*)(pa_operation*, PulseNotifyCallback, void*)>(
        "pa_operation_set_state_callback");
    if (!drain)
        return nullptr;
    if (!callback || !userdata || !watch)
        return drain(stream, callback, userdata);
    zyv::pulse_drain::Ticket* ticket = zyv::pulse_drain::open(
        stream, reinterpret_cast<zyv::pulse_drain::Callback>(callback), userdata);
    pa_operation* operation = drain(stream, answerTicket, ticket);
    if (!operation) {
        zyv::pulse_drain::close(ticket);
        return nullptr;
    }
    // The answer and the state change both come on libpulse's thread under the lock the caller
    // holds now, so the watch is set before either can run.
    watch(operation, closeTicketWhenFinished, ticket);
    return operation;
}

__attribute__((visibility("default"))) int pa_stream_disconnect(pa_stream* stream)
{
    static const auto disconnect = nextDefinition<int (*)(pa_stream*)>("pa_stream_disconnect");
    zyv::pulse_drain::voidTicketsOf(stream);
    return disconnect ? disconnect(stream) : -1;
}

} // extern "C"
