/*
 * Lays out a title block: an optional icon on the left, and a column with a wrapped bold title
 * above a line holding the version and a Tag. setValues fills the labels and decides which parts
 * of the second line show. The constructor starts with both of those parts hidden, so a title that
 * has not been filled shows only its heading.
 */
#include "views/library/DetailTitle.h"

#include "design/DesignKit.h"
#include "views/labels/Tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kDetailTitleSpacing = 14;
constexpr int kDetailTitleLineSpacing = 3;
constexpr int kDetailTitleInset = 4;
} // namespace

DetailTitle::DetailTitle(QWidget *icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(new QLabel(this))
    , m_version(new QLabel(this))
    , m_tag(new Tag(QString(), StatusKind::info, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, kDetailTitleInset, 0, kDetailTitleInset);
    row->setSpacing(kDetailTitleSpacing);
    // The icon is reparented to this widget, so it is deleted along with the title. A null icon
    // leaves the row with only the text column.
    if (m_icon) {
        m_icon->setParent(this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(kDetailTitleLineSpacing);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont font = DesignKit::font(DesignKit::FontRole::title3);
    font.setBold(true);
    m_title->setFont(font);
    column->addWidget(m_title);
    auto *second = new QHBoxLayout;
    second->setSpacing(DesignKit::Spacing::regular);
    m_version->setTextFormat(Qt::PlainText);
    DesignKit::style(m_version, DesignKit::ColorRole::secondaryLabel);
    second->addWidget(m_version);
    second->addWidget(m_tag);
    second->addStretch(1);
    column->addLayout(second);
    // Stretch 1 gives the text column all the spare width, so a long title wraps instead of
    // pushing against the icon.
    row->addLayout(column, 1);
    m_version->hide();
    m_tag->hide();
}

void DetailTitle::setValues(const QString &title, const std::optional<QString> &version, const std::optional<TagText> &tag)
{
    m_title->setText(title);
    m_version->setText(version.value_or(QString()));
    // A version that is present but empty hides the label just as an absent one does; both "" and
    // nullopt hide it.
    m_version->setVisible(version && !version->isEmpty());
    // Text and kind are updated only when a tag is given. With no tag, the old text stays in the
    // widget but the tag is hidden.
    if (tag) {
        m_tag->setText(tag->text);
        m_tag->setKind(tag->kind);
    }
    m_tag->setVisible(tag.has_value());
}

QString DetailTitle::title() const
{
    return m_title->text();
}
