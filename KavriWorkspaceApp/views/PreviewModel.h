#pragma once

#include <QImage>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A preview picture loaded in the background: only the latest request's picture is taken;
// an older loader's result is dropped when it returns. The picture shown stays while a new
// one loads. Main thread only.
class PreviewModel : public QObject
{
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<QImage>>()>;

    using QObject::QObject;

    const std::optional<QImage> &image() const { return m_image; }
    bool loading() const { return m_loading; }
    quint64 token() const { return m_token; }

    void reload(Loader loader);

    // A loader's picture from PNG data: none for no data or data that does not decode.
    static std::optional<QImage> pictureFromPng(const std::optional<QByteArray> &png);

Q_SIGNALS:
    void imageChanged();
    void loadingChanged();

private:
    QCoro::Task<> load(Loader loader, quint64 token);

    std::optional<QImage> m_image;
    bool m_loading = false;
    quint64 m_token = 0;
};
