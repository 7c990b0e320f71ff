#pragma once

#include "feeds/haven/HavenPlaceSheet.h"
#include "feeds/haven/HavenPlacesPanel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QMessageBox;
class QPushButton;
class RemoveMark;
class ReorderableRows;
class StatusLabel;

// The Places section of the Haven settings: the places in bar order with an icon and a
// summary, to add, edit, reorder and remove, each change written to "haven.json" at once,
// and the file shown in the file manager. The feed is not told; it notices the file.
class HavenPlacesPane : public QWidget
{
    Q_OBJECT
public:
    struct Seams {
        QString folder;                        // where "haven.json" is; the application's folder when empty
        HavenPlaceSheet::Seams sheet;
        std::function<void(const QString &)> reveal; // shows a file; the file manager when empty
    };

    explicit HavenPlacesPane(Seams seams = {}, QWidget *parent = nullptr);
    ~HavenPlacesPane() override;

    const HavenPlacesPanel &panel() const { return m_panel; }

    // The actions of the section, as its buttons run them.
    void addPlace();
    void editPlace(int index);
    void askToRemove(int index);
    void showFile();

    // What the tests look at and press.
    StatusLabel *infoLine() const { return m_info; }
    StatusLabel *errorLine() const { return m_error; }
    ReorderableRows *rows() const { return m_rows; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *fileButton() const { return m_file; }
    RemoveMark *removeMark(int index) const;
    QPushButton *editButton(int index) const;
    ElidedLabel *summaryLabel(int index) const;
    HavenPlaceSheet *sheet() const { return m_sheet; }
    QMessageBox *removal() const;

private:
    struct Row {
        QLabel *icon = nullptr;
        ElidedLabel *name = nullptr;
        ElidedLabel *summary = nullptr;
        QPushButton *edit = nullptr;
        RemoveMark *remove = nullptr;
    };

    QWidget *buildRow(const QString &id);
    void refresh();
    int indexOf(const QString &id) const;

    Seams m_seams;
    HavenPlacesPanel m_panel;
    StatusLabel *m_info;
    ReorderableRows *m_rows;
    QPushButton *m_add;
    QPushButton *m_file;
    StatusLabel *m_error;
    QHash<QString, Row> m_rowParts;
    QPointer<HavenPlaceSheet> m_sheet;
    QPointer<QMessageBox> m_removal;
};
