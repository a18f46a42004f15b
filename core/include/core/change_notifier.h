#pragma once

#include <functional>
#include <list>

namespace pictrail {

// What a change notification is about.
enum ChangeKind : int {
    kChangeProjectOpened = 0,    // no parameter
    kChangeTracksAdded = 1,      // no parameter
    kChangePhotos = 2,           // sub-kind: kPhotosAdded, kPhotoRemoved, kPhotoRotated, kPhotosGpsWritten
    kChangeCurrentPhoto = 3,     // the photo
    kChangePlaceMarkPicked = 4,  // the place mark
    kChangeTrackPicked = 5,      // the line
    kChangeTrackPointPicked = 6, // the track point
    kChangeObjectsEdited = 7,    // sub-kind: kObjectChanged ... kPhotoTimesShifted
    kChangeUnits = 8,            // the unit system
    kChangeFocusLocation = 9,    // FocusLocation_S
};

// Sub-kinds of kChangePhotos.
enum PhotoChange : int { kPhotosAdded = 0, kPhotoRemoved = 1, kPhotoRotated = 2, kPhotosGpsWritten = 3 };
// Sub-kinds of kChangeObjectsEdited.
enum EditChange : int {
    kObjectChanged = 0,
    kTrackDeleted = 2,
    kPlaceMarkDeleted = 4,
    kTrackPointDeleted = 5,
    kPhotoTimesShifted = 6,
};

// The parameter of kind 9.
struct FocusLocation_S {
    const void *trackPoint = nullptr;
    double longitude = 0.0;
    double latitude = 0.0;
};

// A notification's parameter: a pointer to an int sub-kind (kinds 2 and 7), to the object the
// kind names, or none.
using ChangeListener = std::function<void(int senderId, int kind, const void *parameter)>;

// The sub-kind a parameter of kind 2 or 7 points to; -1 without one.
inline int ChangeSubKind(const void *parameter)
{
    return parameter != nullptr ? *static_cast<const int *>(parameter) : -1;
}

// The process-wide list through which the document and the panes tell each other about
// changes. Single-threaded, like the windows that use it.
class ChangeNotifier {
public:
    static ChangeNotifier &Instance();

    // The id of the first entry given up before is reused; otherwise a new entry, with the
    // next id, goes to the head of the list.
    int Register(ChangeListener listener);
    // The entry stays, empty, for the next registration.
    void Unregister(int id);
    // Calls every registered listener but the sender, from the head of the list.
    void Notify(int senderId, int kind, const void *parameter = nullptr);
    void Notify(int senderId, int kind, int subKind) { Notify(senderId, kind, &subKind); }

private:
    struct Entry {
        int id = 0;
        ChangeListener listener;
    };
    // A list: listeners may register or unregister while a notification is delivered.
    std::list<Entry> m_entries;
    int m_lastId = 0;
};

// Registers a listener for the lifetime of the object.
class ChangeListenerScope {
public:
    explicit ChangeListenerScope(ChangeListener listener)
        : m_id(ChangeNotifier::Instance().Register(std::move(listener)))
    {
    }
    ~ChangeListenerScope() { ChangeNotifier::Instance().Unregister(m_id); }
    ChangeListenerScope(const ChangeListenerScope &) = delete;
    ChangeListenerScope &operator=(const ChangeListenerScope &) = delete;
    int id() const { return m_id; }

private:
    int m_id;
};

} // namespace pictrail
