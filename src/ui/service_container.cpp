/*
 * Holds services by type in registration order, creates them on demand and takes them down in the
 * reverse of the order they were created in. resolve finds an entry and calls createEntry on first
 * use; a creator may call back into the container, and m_creating records the nesting so that it
 * can read only earlier entries. A derived entry listens to its sources and is rebuilt by
 * recompute when one changes. After dispose, resolve throws.
 */
#include "ui/service_container.h"

#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"

#include <QDebug>

#include <utility>

namespace zyv {

ServiceContainer::~ServiceContainer() { dispose(); }

void ServiceContainer::add(std::unique_ptr<Entry> entry)
{
    if (indexOf(entry->type) >= 0)
        throw ServiceOrderViolation("service registered twice: " + entry->typeName);
    // Numbers must rise strictly: after 20, another 20 or a 10 is refused.
    if (!m_entries.empty() && entry->number <= m_entries.back()->number)
        throw ServiceOrderViolation("entries must be registered in order: " + entry->typeName);
    for (const auto& source : entry->sources) {
        if (indexOf(source) < 0)
            throw ServiceOrderViolation("derived entry " + entry->typeName + " reads an entry not registered before it");
    }
    // A Value counts as created from registration on; the size before the push is its index.
    if (entry->kind == Kind::Value)
        m_created.push_back(static_cast<int>(m_entries.size()));
    m_entries.push_back(std::move(entry));
}

int ServiceContainer::indexOf(std::type_index type) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->type == type)
            return static_cast<int>(i);
    }
    return -1;
}

ServiceContainer::Entry* ServiceContainer::entryFor(std::type_index type)
{
    const int i = indexOf(type);
    return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)].get();
}

void ServiceContainer::start()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The created check covers entries resolved before start, and a second call to start.
        if (m_entries[i]->kind == Kind::Eager && !m_entries[i]->created)
            createEntry(static_cast<int>(i));
    }
}

void* ServiceContainer::resolve(std::type_index type, const char* name, bool required)
{
    if (m_disposed)
        throw std::logic_error("service container already disposed");
    const int index = indexOf(type);
    if (index < 0) {
        if (required)
            throw ServiceNotRegistered(name);
        return nullptr;
    }
    // A creator may read only what stands before its own entry.
    if (!m_creating.empty() && index >= m_creating.back()) {
        // With entry 3 being created, index 2 can be read, but 3 and above end here, which also
        // rules out cycles.
        throw ServiceOrderViolation(std::string("entry ") + m_entries[static_cast<size_t>(m_creating.back())]->typeName +
                                    " reads " + name + ", which stands after it");
    }
    Entry& e = *m_entries[static_cast<size_t>(index)];
    if (!e.created)
        createEntry(index);
    return e.instance.get();
}

void ServiceContainer::createEntry(int index)
{
    Entry& e = *m_entries[static_cast<size_t>(index)];
    if (e.creating)
        throw ServiceOrderViolation("entry reads itself while being created: " + e.typeName);
    e.creating = true;
    m_creating.push_back(index);
    try {
        e.instance = e.create(*this);
    } catch (...) {
        // Undone so that a later resolve can try again; the entry is not marked created.
        m_creating.pop_back();
        e.creating = false;
        throw;
    }
    m_creating.pop_back();
    e.creating = false;
    e.created = true;
    // Recorded after the creator returns, so whatever it created on the way stands earlier here
    // and is disposed of later.
    m_created.push_back(index);

    if (e.kind == Kind::Notifying) {
        ChangeNotifier* notifier = e.asNotifier(e.instance.get());
        e.connections.push_back(QObject::connect(notifier, &ChangeNotifier::changed, e.signal.get(),
                                                 &ServiceEntrySignal::changed));
    } else if (e.kind == Kind::Derived) {
        for (const auto& source : e.sources) {
            // add has checked that each source is registered, so entryFor finds it.
            Entry* s = entryFor(source);
            e.connections.push_back(QObject::connect(s->signal.get(), &ServiceEntrySignal::changed, e.signal.get(),
                                                     [this, index] { recompute(index); }));
        }
    }
}

void ServiceContainer::recompute(int index)
{
    if (m_disposed)
        return;
    Entry& e = *m_entries[static_cast<size_t>(index)];
    if (!e.created || e.firstKept)
        return;
    // Marked as creating so that resolve applies the same order rule as on first creation.
    m_creating.push_back(index);
    std::shared_ptr<void> fresh;
    try {
        fresh = e.create(*this);
    } catch (...) {
        // This runs inside a source's change signal, where an exception has nowhere to go: the
        // entry keeps its value until the next change.
        m_creating.pop_back();
        qCWarning(lcUi).noquote() << "service" << QString::fromStdString(e.typeName)
                             << "kept its previous value: recomputing it failed:"
                             << currentExceptionText(std::current_exception());
        return;
    }
    // Popped before the emit, so that watchers can read entries standing after this one.
    m_creating.pop_back();
    // An equal value is dropped without a signal, so the entries derived from this one are not
    // recomputed.
    if (e.same && e.same(e.instance.get(), fresh.get()))
        return;
    std::shared_ptr<void> replaced = std::exchange(e.instance, std::move(fresh));
    // Watchers move to the new value first; derived dependants recompute inside this emit and
    // release their own old values, which may still refer to ours.
    emit e.signal->changed();
    if (e.dispose && replaced)
        e.dispose(replaced.get());
}

// Gives registration numbers, not indices; the list is empty after dispose.
std::vector<int> ServiceContainer::creationOrder() const
{
    std::vector<int> out;
    for (int i : m_created)
        out.push_back(m_entries[static_cast<size_t>(i)]->number);
    return out;
}

void ServiceContainer::dispose()
{
    if (m_disposed)
        return;
    // Set first, so a dispose callback that calls resolve gets an exception instead of a new
    // service. The connections are all cut before the first service goes, so no derived entry
    // recomputes during the teardown.
    m_disposed = true;
    m_lifetime.reset();
    for (auto& e : m_entries) {
        for (auto& c : e->connections)
            QObject::disconnect(c);
        e->connections.clear();
    }
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
        Entry& e = *m_entries[static_cast<size_t>(*it)];
        // Value entries are neither passed to their dispose callback nor reset here.
        if (e.kind == Kind::Value)
            continue;
        if (e.dispose && e.instance)
            e.dispose(e.instance.get());
        e.instance.reset();
    }
    m_created.clear();
}

} // namespace zyv

#include "moc_service_container.cpp"
