#pragma once

#include "platform/notify/change_notifier.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace zyv {

class ServiceContainer;

class ServiceNotRegistered : public std::logic_error {
public:
    explicit ServiceNotRegistered(const std::string& type) : std::logic_error("service not registered: " + type) {}
};

class ServiceOrderViolation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Announces a change of one entry to whoever watches it.
class ServiceEntrySignal : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// The application's service graph. Entries are registered in a fixed order; an entry's creator may
// read only entries registered before it. Five kinds:
//  - value: an existing object, never disposed;
//  - created: built on the first read, lives as long as the container;
//  - notifying: a ChangeNotifier built on the first read; its changes reach the entry's watchers;
//  - derived: built on the first read and built again when a source announces a change; watchers
//    are told only when the new value differs (a "first kept" entry keeps its first instance).
//    A replaced value is released once its watchers have moved on (its own dependants' old values
//    go first), and a recomputation that throws keeps the old value;
//  - eager: built by `start()` without waiting for a read.
// Disposal runs in reverse order of creation.
class ServiceContainer {
public:
    enum class Kind { Value, Created, Notifying, Derived, Eager };

    ServiceContainer() = default;
    ~ServiceContainer();
    ServiceContainer(const ServiceContainer&) = delete;
    ServiceContainer& operator=(const ServiceContainer&) = delete;

    template <typename T>
    void addValue(int number, T* object)
    {
        auto entry = makeEntry<T>(number, Kind::Value);
        entry->instance = std::shared_ptr<void>(object, [](void*) {});
        entry->created = true;
        add(std::move(entry));
    }

    template <typename T>
    void addCreated(int number, std::function<std::shared_ptr<T>(ServiceContainer&)> create,
                    std::function<void(T&)> dispose = {})
    {
        auto entry = makeEntry<T>(number, Kind::Created);
        entry->create = [create](ServiceContainer& c) { return std::static_pointer_cast<void>(create(c)); };
        if (dispose)
            entry->dispose = [dispose](void* p) { dispose(*static_cast<T*>(p)); };
        add(std::move(entry));
    }

    template <typename T>
    void addNotifying(int number, std::function<std::shared_ptr<T>(ServiceContainer&)> create)
    {
        static_assert(std::is_base_of_v<ChangeNotifier, T>, "a notifying entry is a ChangeNotifier");
        auto entry = makeEntry<T>(number, Kind::Notifying);
        entry->create = [create](ServiceContainer& c) { return std::static_pointer_cast<void>(create(c)); };
        entry->asNotifier = [](void* p) -> ChangeNotifier* { return static_cast<T*>(p); };
        add(std::move(entry));
    }

    template <typename T>
    void addEager(int number, std::function<std::shared_ptr<T>(ServiceContainer&)> create,
                  std::function<void(T&)> dispose = {})
    {
        auto entry = makeEntry<T>(number, Kind::Eager);
        entry->create = [create](ServiceContainer& c) { return std::static_pointer_cast<void>(create(c)); };
        if (dispose)
            entry->dispose = [dispose](void* p) { dispose(*static_cast<T*>(p)); };
        add(std::move(entry));
    }


    // `sources`: the entries whose changes recompute this one. `same` tells whether a recomputed
    // value equals the old one (then watchers are not told); by default every new value differs.
    template <typename T, typename... Sources>
    void addDerived(int number, std::function<std::shared_ptr<T>(ServiceContainer&)> create,
                    std::function<bool(const T&, const T&)> same = {}, bool firstKept = false)
    {
        auto entry = makeEntry<T>(number, Kind::Derived);
        entry->create = [create](ServiceContainer& c) { return std::static_pointer_cast<void>(create(c)); };
        if (same)
            entry->same = [same](const void* a, const void* b) {
                return same(*static_cast<const T*>(a), *static_cast<const T*>(b));
            };
        entry->firstKept = firstKept;
        entry->sources = {std::type_index(typeid(Sources))...};
        add(std::move(entry));
    }

    // Creates the eager entries; call once after registration.
    void start();

    template <typename T>
    T& get()
    {
        return *static_cast<T*>(resolve(std::type_index(typeid(T)), typeid(T).name(), true));
    }
    template <typename T>
    T* find()
    {
        return static_cast<T*>(resolve(std::type_index(typeid(T)), typeid(T).name(), false));
    }
    // The current value of an entry, for a service that keeps it: the holder keeps a replaced
    // value alive after the container has released its own reference.
    template <typename T>
    std::shared_ptr<T> getShared()
    {
        get<T>();
        return std::static_pointer_cast<T>(entryFor(std::type_index(typeid(T)))->instance);
    }

    template <typename T>
    bool isRegistered() const
    {
        return indexOf(std::type_index(typeid(T))) >= 0;
    }
    template <typename T>
    bool isCreated() const
    {
        const int i = indexOf(std::type_index(typeid(T)));
        return i >= 0 && m_entries[static_cast<size_t>(i)]->created;
    }
    // The signal that fires when the entry's service announces a change (or is replaced).
    template <typename T>
    ServiceEntrySignal& changes()
    {
        auto* e = entryFor(std::type_index(typeid(T)));
        if (!e)
            throw ServiceNotRegistered(typeid(T).name());
        return *e->signal;
    }

    // Releases every created entry, last created first.
    void dispose();
    // Expires when the entries are released: work that waits (a sync between its steps) holds it
    // instead of the container, and reads the container again only while it is alive.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    std::vector<int> creationOrder() const;

private:
    struct Entry {
        int number = 0;
        Kind kind = Kind::Created;
        std::type_index type = std::type_index(typeid(void));
        std::string typeName;
        std::function<std::shared_ptr<void>(ServiceContainer&)> create;
        std::function<void(void*)> dispose;
        std::function<ChangeNotifier*(void*)> asNotifier;
        std::function<bool(const void*, const void*)> same;
        std::vector<std::type_index> sources;
        bool firstKept = false;
        bool created = false;
        bool creating = false;
        std::shared_ptr<void> instance;
        std::unique_ptr<ServiceEntrySignal> signal = std::make_unique<ServiceEntrySignal>();
        std::vector<QMetaObject::Connection> connections;
    };

    template <typename T>
    std::unique_ptr<Entry> makeEntry(int number, Kind kind)
    {
        auto e = std::make_unique<Entry>();
        e->number = number;
        e->kind = kind;
        e->type = std::type_index(typeid(T));
        e->typeName = typeid(T).name();
        return e;
    }

    void add(std::unique_ptr<Entry> entry);
    void* resolve(std::type_index type, const char* name, bool required);
    Entry* entryFor(std::type_index type);
    int indexOf(std::type_index type) const;
    void createEntry(int index);
    void recompute(int index);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<int> m_creating;      // indices being created, innermost last
    std::vector<int> m_created;       // creation order, for disposal
    bool m_disposed = false;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

} // namespace zyv
