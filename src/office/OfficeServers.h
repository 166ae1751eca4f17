#ifndef PELMATIC_OFFICE_OFFICESERVERS_H
#define PELMATIC_OFFICE_OFFICESERVERS_H

#include "office/Dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pelmatic::office {

/// The automation servers a job can reach, by programmatic identifier ("Excel.Application",
/// "Word.Application"): a factory that starts a new instance, and the running instance if any.
/// One object per job; nothing of it is shared between jobs.
class OfficeServers {
public:
    using Factory = std::function<std::shared_ptr<Dispatch>()>;
    /// Finds an instance running outside the job (the system's running object table), or null.
    using Lookup = std::function<std::shared_ptr<Dispatch>()>;

    /// Makes `progId` startable through `factory`.
    void Register(const std::string& progId, Factory factory) { m_factories[progId] = std::move(factory); }
    /// Marks `instance` as the running instance of `progId` (what GetActiveObject returns).
    void SetActive(const std::string& progId, std::shared_ptr<Dispatch> instance)
    {
        m_active[progId] = std::move(instance);
    }

    /// Makes `lookup` the way to find an instance of `progId` that runs outside this object.
    void SetRunningLookup(const std::string& progId, Lookup lookup) { m_lookups[progId] = std::move(lookup); }

    /// Returns the running instance (one marked active, else what the lookup finds), or null.
    std::shared_ptr<Dispatch> GetActiveObject(const std::string& progId) const
    {
        if (auto it = m_active.find(progId); it != m_active.end())
            if (auto instance = it->second.lock())
                return instance;
        auto lookup = m_lookups.find(progId);
        return lookup == m_lookups.end() || !lookup->second ? nullptr : lookup->second();
    }
    /// Starts a new instance, or returns null when the server is not installed or cannot start.
    /// A started instance becomes the running one.
    std::shared_ptr<Dispatch> CreateDispatch(const std::string& progId)
    {
        auto it = m_factories.find(progId);
        if (it == m_factories.end())
            return nullptr;
        auto instance = it->second();
        if (instance)
            m_active[progId] = instance;
        return instance;
    }

private:
    std::map<std::string, Factory> m_factories;
    std::map<std::string, Lookup> m_lookups;
    std::map<std::string, std::weak_ptr<Dispatch>> m_active;
};

} // namespace pelmatic::office

#endif
