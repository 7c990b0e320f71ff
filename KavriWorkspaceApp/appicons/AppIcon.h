#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class IconLoader;

// A square app, screensaver or card icon: the picture at `url` once it has loaded, until
// then (or when there is none) the `fallback` symbol, or else a tile with the title's first
// letter. Never blank.
class AppIcon : public QWidget
{
    Q_OBJECT
public:
    enum class Face { picture, symbol, letter };

    AppIcon(const std::optional<QUrl> &url, const QString &title, const QString &fallback, int side,
            QWidget *parent = nullptr);

    void setUrl(const std::optional<QUrl> &url);
    std::optional<QUrl> url() const { return m_url; }
    void setTitle(const QString &title);
    void setFallback(const QString &fallback);
    void setSide(int side);
    int side() const { return m_side; }
    // Only for the user's own card pictures.
    void setAllowsFiles(bool allows);

    Face face() const;
    // The letter of the letter tile: the title's first character in upper case, or "?".
    static QString letterOf(const QString &title);
    IconLoader *loader() const { return m_loader; }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::optional<QUrl> m_url;
    QString m_title;
    QString m_fallback;
    int m_side;
    IconLoader *m_loader;
};
