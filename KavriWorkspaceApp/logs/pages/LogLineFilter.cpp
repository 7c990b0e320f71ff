/*
 * Filters the log lines by a trimmed, case-insensitive substring and colours each row by its
 * direction. setText re-filters only when the trimmed text changes. data answers ForegroundRole
 * itself and passes every other role to the base proxy. shownLines reads the proxy's rows back in
 * view order.
 */
#include "logs/pages/LogLineFilter.h"

#include "design/DesignKit.h"
#include "logs/LogLines.h"

namespace {
// White space that is not a line break.
bool isLogFilterBlank(QChar c)
{
    // QChar::isSpace also matches these line-break characters. Excluding them keeps them in the
    // filter text.
    return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029)
           && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
}
} // namespace

LogLineFilter::LogLineFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

QString LogLineFilter::trimmed(const QString &typed)
{
    qsizetype from = 0;
    qsizetype to = typed.size();
    // E.g. "  ssl\n " becomes "ssl\n": the trailing space goes, and the \n stops the trim.
    while (from < to && isLogFilterBlank(typed.at(from)))
        ++from;
    while (to > from && isLogFilterBlank(typed.at(to - 1)))
        --to;
    return typed.mid(from, to - from);
}

void LogLineFilter::setText(const QString &typed)
{
    const QString text = trimmed(typed);
    // Typing only a leading or trailing blank leaves the filter alone.
    if (text == m_text)
        return;
    m_text = text;
    invalidateRowsFilter();
}

QStringList LogLineFilter::shownLines() const
{
    QStringList shown;
    shown.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        shown << index(row, 0).data(Qt::DisplayRole).toString();
    return shown;
}

bool LogLineFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Empty text accepts every row.
    if (m_text.isEmpty())
        return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(Qt::DisplayRole).toString().contains(m_text, Qt::CaseInsensitive);
}

QVariant LogLineFilter::data(const QModelIndex &index, int role) const
{
    if (role != Qt::ForegroundRole || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    // Asked through the proxy index, which maps to the source row where LogLines answers
    // DirectionRole.
    switch (LogLines::Direction(index.data(LogLines::DirectionRole).toInt())) {
    case LogLines::Direction::sent:
        return DesignKit::color(DesignKit::ColorRole::accent);
    case LogLines::Direction::received:
        return DesignKit::color(DesignKit::ColorRole::label);
    case LogLines::Direction::other:
        return DesignKit::color(DesignKit::ColorRole::secondaryLabel);
    }
    return {};
}
