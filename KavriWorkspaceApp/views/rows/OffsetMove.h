#pragma once

#include <QList>

#include <algorithm>

// Moves the items at `sources` so that they stand, in their old order, where `destination`
// pointed before they were taken out (destination counts in the list as it was): moving
// offset 3 to 1 makes it the second item, moving offset 0 to 3 puts it after the item that
// was at offset 2. Offsets outside the list are ignored; the destination is clamped.
template<typename T>
void moveOffsets(QList<T> &items, QList<int> sources, int destination)
{
    const int count = int(items.size());
    sources.erase(std::remove_if(sources.begin(), sources.end(), [count](int s) { return s < 0 || s >= count; }),
                  sources.end());
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    if (sources.isEmpty())
        return;
    destination = std::clamp(destination, 0, count);

    QList<T> moved;
    QList<T> kept;
    int before = 0;
    for (int i = 0; i < count; ++i) {
        if (std::binary_search(sources.begin(), sources.end(), i)) {
            moved.append(items.at(i));
            if (i < destination)
                ++before;
        } else {
            kept.append(items.at(i));
        }
    }
    const int insertAt = destination - before;
    for (qsizetype i = 0; i < moved.size(); ++i)
        kept.insert(insertAt + i, moved.at(i));
    items = std::move(kept);
}
