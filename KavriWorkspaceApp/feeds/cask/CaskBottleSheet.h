#pragma once

#include "feeds/cask/CaskBottleEditor.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

// The sheet in which one bottle is added to the whisky collection or edited: found on
// Whiskystats by name or Whisky ID, then its ID, the name on the bar, the number of bottles,
// the price paid per bottle and the day bought. "Add"/"Save" hands the finished bottle to
// `onSave` and closes; the sheet never writes the collection. Opened with open(), never exec().
class CaskBottleSheet : public QDialog
{
    Q_OBJECT
public:
    CaskBottleSheet(CaskFeed *feed, std::optional<CaskBottle> bottle, std::function<void(const CaskBottle &)> onSave,
                    QWidget *parent = nullptr);

    CaskBottleEditor &editor() { return m_editor; }

    // What the tests look at and press.
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *queryField() const { return m_query; }
    QPushButton *searchButton() const { return m_searchButton; }
    QLabel *searchNote() const { return m_note; }
    QScrollArea *hitList() const { return m_hitArea; }
    QList<QPushButton *> hitRows() const { return m_hitRows; }
    QLineEdit *whiskyIdField() const { return m_whiskyId; }
    QLineEdit *nameField() const { return m_name; }
    QSpinBox *quantityStepper() const { return m_quantity; }
    QLineEdit *priceField() const { return m_price; }
    QCheckBox *boughtSwitch() const { return m_bought; }
    QDateEdit *datePicker() const { return m_date; }
    QLabel *addLine() const { return m_addLine; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void refresh();
    void showHits();

    CaskBottleEditor m_editor;
    std::function<void(const CaskBottle &)> m_onSave;
    bool m_quiet = false; // set while the controls are filled in from the state
    QList<WhiskyStats::Hit> m_shownHits;
    QString m_shownPick;

    QLabel *m_title;
    QLineEdit *m_query;
    QPushButton *m_searchButton;
    QLabel *m_note;
    QScrollArea *m_hitArea;
    QVBoxLayout *m_hitLayout;
    QList<QPushButton *> m_hitRows;
    QLabel *m_hitHint;
    QFormLayout *m_form;
    QLineEdit *m_whiskyId;
    QLineEdit *m_name;
    QSpinBox *m_quantity;
    QLineEdit *m_price;
    QCheckBox *m_bought;
    QDateEdit *m_date;
    QLabel *m_addLine;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
