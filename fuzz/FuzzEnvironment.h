#pragma once
// What every fuzz program sets up once before the first input: a quiet application object
// with the offscreen platform (the picture readers need a Gui application), the C locale and
// UTC, as the tests run.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace fuzz {

void setUpOnce(int &argc, char **argv);

// An empty folder of this process's own for a target that reads a file, emptied on every
// call: nothing one input leaves behind reaches the next.
QString emptyScratchFolder();

// Writes `bytes` as `name` in the emptied scratch folder; returns its path.
QString scratchFile(const QString &name, const QByteArray &bytes);

} // namespace fuzz
