#pragma once

#include "feeds/teletekst/TeletekstPages.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class ReorderableRows;
class StatusLabel;
struct PaneContext;

// The teletext page's settings: up to eight pages in bar order with their stories switch,
// added by number or from the known pages, removed after a question, and the seconds per
// page. Every edit is saved to "teletekst.json" at once and the pane then shows what the
// file holds; a save that fails leaves the list as it was and says why.
class TeletekstSettings : public QWidget
{
    Q_OBJECT
public:
    struct Known {
        QString page;
        QString name;
    };
    static const QList<Known> &known();
    // The seconds per page go from 8 to 120 in steps of this many.
    static constexpr qint64 intervalStep = 2;
    // The known name of a page; none for the others.
    static std::optional<QString> name(const QString &page);

    // Over "teletekst.json" at `file` (the application's when empty).
    explicit TeletekstSettings(const QString &file = {}, QWidget *parent = nullptr);
    static QWidget *make(const PaneContext &context);

    const QList<TeletekstEntry> &entries() const { return m_entries; }
    qint64 interval() const { return m_interval; }
    bool canAdd() const;
    // Saves `entries` with the interval shown; true when it was written.
    bool save(const QList<TeletekstEntry> &entries);
    void add();
    void askRemoval(const TeletekstEntry &entry);

    // What the tests look at and press.
    ReorderableRows *rows() const { return m_rows; }
    QLineEdit *pageField() const { return m_page; }
    QPushButton *addButton() const { return m_add; }
    QToolButton *quickAdd() const { return m_quick; }
    QPushButton *defaultSet() const { return m_defaults; }
    QSpinBox *intervalBox() const { return m_seconds; }
    StatusLabel *status() const { return m_status; }
    QMessageBox *removal() const { return m_question; }

private:
    void reload();
    void refresh();
    QWidget *rowOf(const QString &page);

    QString m_file;
    QList<TeletekstEntry> m_entries;
    qint64 m_interval = TeletekstPages::defaultInterval;
    std::optional<QString> m_saveError;
    std::optional<TeletekstEntry> m_pendingRemove;
    QPointer<QMessageBox> m_question;
    ReorderableRows *m_rows = nullptr;
    QLineEdit *m_page = nullptr;
    QPushButton *m_add = nullptr;
    QToolButton *m_quick = nullptr;
    QMenu *m_quickMenu = nullptr;
    QPushButton *m_defaults = nullptr;
    QSpinBox *m_seconds = nullptr;
    StatusLabel *m_status = nullptr;
};
