#pragma once

#include "views/labels/StatusKind.h"

#include <QWidget>

#include <optional>

class QLabel;
class Tag;

// The title block at the top of a detail pane: the item's icon (at the size the page gave
// it), its title in bold, and below it the version and a coloured tag.
class DetailTitle : public QWidget
{
    Q_OBJECT
public:
    struct TagText {
        QString text;
        StatusKind kind = StatusKind::info;
        friend bool operator==(const TagText &, const TagText &) = default;
    };

    // `icon` may be null (no icon); it becomes a child of the title.
    explicit DetailTitle(QWidget *icon = nullptr, QWidget *parent = nullptr);

    // The version is shown as given, and only when present and not empty.
    void setValues(const QString &title, const std::optional<QString> &version, const std::optional<TagText> &tag);

    QString title() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *versionLabel() const { return m_version; }
    Tag *tag() const { return m_tag; }
    QWidget *icon() const { return m_icon; }

private:
    QWidget *m_icon;
    QLabel *m_title;
    QLabel *m_version;
    Tag *m_tag;
};
