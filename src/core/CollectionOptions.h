#pragma once
// The options window's periodic download check, read live by the main window
// to arm its collection timer.
#include <QString>
#include <functional>
#include <optional>

namespace yarvo {

struct CollectionOptions {
    bool periodic = false;  // "Comprobar archivos a  bajar cada :"
    QString minutes;        // the minutes field as typed
};
void setCollectionOptionsSource(std::function<CollectionOptions()> source);
CollectionOptions collectionOptions();  // "off" when no source is installed
// Interval of the collection timer, or nullopt when it must stay off: check
// unticked, or minutes not a whole number in 1..1440.
std::optional<int> collectionIntervalMs(const CollectionOptions &o);

}  // namespace yarvo
