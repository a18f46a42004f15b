/*
 * Keeps one process-wide list of change listeners, reached through Instance. Register puts a
 * listener into the first slot that Unregister emptied and reuses that slot's id. Failing that, it
 * adds a slot with a new id at the front. Unregister only empties slots, so no slot is ever
 * removed. Notify calls each filled slot except the sender's own.
 */
#include "core/change_notifier.h"

#include <algorithm>

namespace pictrail {

ChangeNotifier &ChangeNotifier::Instance()
{
    static ChangeNotifier notifier;
    return notifier;
}

int ChangeNotifier::Register(ChangeListener listener)
{
    const auto freeEntry =
        std::find_if(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return !entry.listener; });
    if (freeEntry != m_entries.end()) {
        freeEntry->listener = std::move(listener);
        return freeEntry->id;
    }
    // New listeners go at the front, so Notify reaches the newest ones first.
    m_entries.push_front({++m_lastId, std::move(listener)});
    return m_lastId;
}

void ChangeNotifier::Unregister(int id)
{
    for (Entry &entry : m_entries) {
        if (entry.id == id)
            entry.listener = nullptr;
    }
}

void ChangeNotifier::Notify(int senderId, int kind, const void *parameter)
{
    for (Entry &entry : m_entries) {
        if (!entry.listener || entry.id == senderId)
            continue;
        // A copy: the listener may unregister itself while it runs.
        const ChangeListener listener = entry.listener;
        listener(senderId, kind, parameter);
    }
}

} // namespace pictrail
