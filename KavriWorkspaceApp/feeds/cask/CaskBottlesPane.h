#pragma once

#include "feeds/PaneContext.h"
#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/CaskImport.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CaskBottleSheet;
class CaskFeed;
class QAction;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RemoveMark;
class Spinner;
class StatusLabel;
class SymbolView;

// The Bottles section of the whisky settings: one row per bottle in list order, with its
// summary, a spinner while its whisky is priced, a mark when its last pricing failed, an
// actions menu (fetch prices now, edit) and a remove mark; adding, importing, showing
// "cask.json" and fetching every unpriced whisky. Every change of the list goes through the
// feed's saveBottles.
class CaskBottlesPane : public QWidget
{
    Q_OBJECT
public:
    struct Seams {
        std::function<void(const QString &)> reveal; // shows a file; the file manager when empty
        CaskImport::Seams import;
    };
    // The parts of one bottle row.
    struct Row {
        QString bottleId;
        QLabel *name = nullptr;
        QLabel *summary = nullptr;
        Spinner *spinner = nullptr;
        SymbolView *failed = nullptr;
        QToolButton *actions = nullptr;
        QAction *fetchNow = nullptr;
        QAction *edit = nullptr;
        RemoveMark *remove = nullptr;
    };

    CaskBottlesPane(const PaneContext &context, Seams seams = {}, QWidget *parent = nullptr);
    ~CaskBottlesPane() override;

    // Redraws from the feed.
    void showState();

    // Stores a list: a failure shows "Could not save: …" until the next success.
    void save(const QList<CaskBottle> &bottles);
    // Stores a bottle from the editor in place of the bottle with its id, or at the end; then
    // prices its whisky when nothing is cached for it yet.
    void saveBottle(const CaskBottle &bottle);
    // Opens the editor on a new bottle, or on the bottle at `index`.
    void addBottle();
    void editBottle(int index);
    // Asks whether the bottle at `index` goes; "Remove" drops every row with its id.
    void askToRemove(int index);
    void showFile();
    // Opens the file picker for an export.
    void pickExport();
    // Reads an export; when it reads, asks whether it replaces the list.
    QCoro::Task<> readExport(QString path);
    // "Import 12 different bottles, 15 in total?"; empty while no export waits.
    QString importTitle() const;
    // Replaces the list with the waiting export, keeping the ids of whiskies that stay.
    void replaceList();

    // What the tests look at and press.
    const QList<Row> &rows() const { return m_rows; }
    QLabel *emptyLabel() const { return m_empty; }
    StatusLabel *fileErrorLine() const { return m_fileError; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *fileButton() const { return m_file; }
    QWidget *batchRow() const { return m_batchRow; }
    QProgressBar *batchBar() const { return m_batchBar; }
    QLabel *batchText() const { return m_batchText; }
    QPushButton *fetchUnpricedButton() const { return m_fetchUnpriced; }
    StatusLabel *saveErrorLine() const { return m_saveError; }
    StatusLabel *importNoteLine() const { return m_importNote; }
    QMessageBox *removal() const;
    CaskBottleSheet *sheet() const { return m_sheet; }
    QMessageBox *importQuestion() const;
    const std::optional<CaskImport::Result> &pendingImport() const { return m_pendingImport; }

private:
    void rebuildRows();
    void replaceWith(const CaskImport::Result &result);
    QString key() const;
    CaskFeed *feed() const;

    PaneContext m_context;
    Seams m_seams;
    QPointer<Feed> m_feed;
    std::optional<QString> m_saveErrorText;
    std::optional<QString> m_importNoteText;
    std::optional<CaskImport::Result> m_pendingImport;

    StatusLabel *m_fileError;
    QLabel *m_empty;
    QVBoxLayout *m_rowList;
    QList<Row> m_rows;
    QPushButton *m_add;
    QPushButton *m_import;
    QPushButton *m_file;
    QWidget *m_batchRow;
    QProgressBar *m_batchBar;
    QLabel *m_batchText;
    QPushButton *m_fetchUnpriced;
    StatusLabel *m_saveError;
    StatusLabel *m_importNote;
    QPointer<QMessageBox> m_removal;
    QPointer<CaskBottleSheet> m_sheet;
    QPointer<QMessageBox> m_importQuestion;
};
