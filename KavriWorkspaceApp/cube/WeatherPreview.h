#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Sample pictures of the cube's cards, drawn into a folder for a look without a bar or a
// cube ("--render-weather <folder>"): four weathers as cube cards and bar strips, the
// Claude Code card, two date cards and two coin cards.
namespace WeatherPreview {

// The files a run writes, in order.
QStringList fileNames();

// Draws every sample into `folder` (made with its parents when missing). The names of the
// files that could not be written; a live coin fetch waits at most 15 s, after which the
// coin card shows that it has no data.
QCoro::Task<QStringList> render(QString folder);

// render(), then says what happened: "wrote weather previews to <folder>" on standard output
// and status 0 when every file was written; otherwise one sentence per missing file on
// standard error and status 1.
QCoro::Task<int> run(QString folder);

// Writes width x height pixels of premultiplied RGBA as a PNG at `path`, replacing what is
// there (a link is replaced, not followed). False when nothing was written.
bool save(const QByteArray &card, int width, int height, const QString &path);

} // namespace WeatherPreview
