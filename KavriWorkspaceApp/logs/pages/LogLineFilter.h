#pragma once

#include <QSortFilterProxyModel>

// Narrows the log's lines to those that contain the filter text, ignoring case. The text
// is trimmed of blanks at both ends, but not of line breaks. It also colours each line by
// its direction, as the Logs page shows it.
class LogLineFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit LogLineFilter(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &typed);
    // The typed text as the filter uses it.
    static QString trimmed(const QString &typed);

    // The lines shown, in the order shown (newest first).
    QStringList shownLines() const;

    QVariant data(const QModelIndex &index, int role) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
};
