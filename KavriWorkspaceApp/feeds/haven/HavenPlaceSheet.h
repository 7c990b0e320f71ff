#pragma once

#include "feeds/haven/HavenPlaceEditor.h"
#include "views/PlaceMap.h"

#include <QDialog>
#include <QList>

#include <functional>

class HavenPlaceSearch;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

// The sheet in which one Haven place is added or changed: found by a search or a click on the
// map, named, a sea port or an inland terminal, its area and approach sized in kilometres,
// its destination words and, for ports, the shortest ship counted. "Add"/"Save" hands the
// finished place to `onSave` and closes; the sheet never writes the places file. Opened with
// open(), never exec().
class HavenPlaceSheet : public QDialog
{
    Q_OBJECT
public:
    struct Seams {
        PlaceMap::Seams map;
        QUrl searchBase; // the user defaults' place search when empty
    };

    HavenPlaceSheet(const HavenPlace &place, bool isNew, const QSet<QString> &takenIDs, std::function<void(const HavenPlace &)> onSave,
                    Seams seams = {}, QWidget *parent = nullptr);
    ~HavenPlaceSheet() override;

    const HavenPlaceEditor &editor() const { return m_editor; }
    bool isSearching() const { return m_searching; }
    const QList<PlaceResult> &results() const { return m_results; }

    // Starts a search for what the field holds (nothing when it is blank).
    void search();
    // Picks the result at `index` of the list.
    void pick(int index);

    // What the tests look at and press.
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *queryField() const { return m_query; }
    QToolButton *searchButton() const { return m_searchButton; }
    QLabel *searchNote() const { return m_note; }
    QList<QPushButton *> resultRows() const { return m_resultRows; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *terminalSegment() const { return m_terminal; }
    QPushButton *portSegment() const { return m_port; }
    QSpinBox *lengthStepper() const { return m_length; }
    QSlider *areaSlider() const { return m_areaSlider; }
    QSlider *approachSlider() const { return m_approachSlider; }
    QLabel *areaLabel() const { return m_areaLabel; }
    QLabel *approachLabel() const { return m_approachLabel; }
    QLineEdit *wordsField() const { return m_words; }
    PlaceMap *map() const { return m_map; }
    QLabel *hint() const { return m_hint; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showResults();
    void showSizes();

    HavenPlaceEditor m_editor;
    std::function<void(const HavenPlace &)> m_onSave;
    HavenPlaceSearch *m_search;
    QList<PlaceResult> m_results;
    bool m_searching = false;
    bool m_quiet = false; // set while the controls are filled in from the state

    QLabel *m_title;
    QLineEdit *m_query;
    QToolButton *m_searchButton;
    QLabel *m_note;
    QVBoxLayout *m_resultList;
    QList<QPushButton *> m_resultRows;
    QLineEdit *m_name;
    QButtonGroup *m_kinds;
    QPushButton *m_terminal;
    QPushButton *m_port;
    QSpinBox *m_length;
    QLabel *m_areaLabel;
    QSlider *m_areaSlider;
    QLabel *m_approachLabel;
    QSlider *m_approachSlider;
    QLineEdit *m_words;
    PlaceMap *m_map;
    QLabel *m_hint;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
