#include "views/PreviewModel.h"

#include <QPointer>

void PreviewModel::reload(Loader loader)
{
    const quint64 token = ++m_token;
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    load(std::move(loader), token);
}

std::optional<QImage> PreviewModel::pictureFromPng(const std::optional<QByteArray> &png)
{
    if (!png)
        return std::nullopt;
    QImage image = QImage::fromData(*png, "PNG");
    if (image.isNull())
        return std::nullopt;
    return image;
}

QCoro::Task<> PreviewModel::load(Loader loader, quint64 token)
{
    QPointer<PreviewModel> self(this);
    std::optional<QImage> image;
    try {
        auto loading = loader();
        image = co_await std::move(loading);
    } catch (const std::exception &) {
        // A loader that fails gives no picture.
    }
    if (!self || token != m_token)
        co_return;
    m_image = std::move(image);
    m_loading = false;
    Q_EMIT imageChanged();
    Q_EMIT loadingChanged();
}
