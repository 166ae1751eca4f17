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

    /// Makes `progId` startable through `factory`.
    void Register(const std::string& progId, Factory factory) { m_factories[progId] = std::move(factory); }
    /// Marks `instance` as the running instance of `progId` (what GetActiveObject returns).
    void SetActive(const std::string& progId, std::shared_ptr<Dispatch> instance)
    {
        m_active[progId] = std::move(instance);
    }

    /// Returns the running instance, or null.
    std::shared_ptr<Dispatch> GetActiveObject(const std::string& progId) const
    {
        auto it = m_active.find(progId);
        return it == m_active.end() ? nullptr : it->second.lock();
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
    std::map<std::string, std::weak_ptr<Dispatch>> m_active;
};

} // namespace pelmatic::office

#endif
