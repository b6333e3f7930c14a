#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zyv {

// Tells a long job that a newer request has made it pointless. A statement checks it before it
// starts and, while it runs, from SQLite's progress callback.
using StaleCheck = std::function<bool()>;

// A job was stopped because a newer request overtook it; the caller drops the result.
class QueryOvertaken : public std::runtime_error {
public:
    QueryOvertaken() : std::runtime_error("query overtaken by a newer request") {}
};

// A group of requests where the newest wins: a caller that only wants its latest answer (the
// pool count of the study-scope screen) holds one and passes it with each request; each `begin`
// makes every earlier request of the group stale. Copies share the group. Thread-safe: begun on
// the UI thread, checked on a worker.
class SupersedingRequests {
public:
    StaleCheck begin();

private:
    std::shared_ptr<std::atomic<uint64_t>> m_latest = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace zyv
