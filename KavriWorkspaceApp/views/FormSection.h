#pragma once

#include <QWidget>

class Footnote;
class QLabel;
class QVBoxLayout;

// One section of a grouped form: an optional header, its rows in a rounded box, and an
// optional footnote below the box. A hidden row takes no room.
class FormSection : public QWidget
{
    Q_OBJECT
public:
    explicit FormSection(const QString &header = {}, QWidget *parent = nullptr);

    // `row` becomes a child of the section.
    void addRow(QWidget *row);
    void addRow(QLayout *row);
    void setFooter(const QString &text);

    QLabel *header() const { return m_header; }
    Footnote *footer() const { return m_footer; }

private:
    QLabel *m_header;
    QWidget *m_box;
    QVBoxLayout *m_rows;
    Footnote *m_footer = nullptr;
};
