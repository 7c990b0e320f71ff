#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

// The picture behind one icon on screen: taken from the process-wide cache, read from a
// file (only where files are allowed: the user's own card pictures) or fetched over http
// or https. A load that fails leaves the icon's fallback on screen.
class IconLoader : public QObject
{
    Q_OBJECT
public:
    explicit IconLoader(QObject *parent = nullptr);

    // Whether file: addresses are read; off unless the picture is the user's own.
    void setAllowsFiles(bool allows) { m_allowsFiles = allows; }
    bool allowsFiles() const { return m_allowsFiles; }

    // Shows the picture at `url`; nothing happens when it is the address already loaded,
    // so a picture stays, a fetch goes on and a failed address is not tried again.
    void load(const std::optional<QUrl> &url);

    QImage image() const { return m_image; }
    std::optional<QUrl> url() const { return m_url; }

    // A file picture larger than this is not read.
    static constexpr qint64 maxFileBytes = 32 * 1024 * 1024;

Q_SIGNALS:
    void imageChanged();

private:
    void setImage(const QImage &image);
    void loadFile(const QUrl &url);
    void onFetched(const QUrl &url, const QImage &image);

    std::optional<QUrl> m_url;
    QImage m_image;
    bool m_allowsFiles = false;
    bool m_listening = false;
};
