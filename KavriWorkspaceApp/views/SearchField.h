#pragma once

#include <QLineEdit>

// A compact search field whose text is reported on every change, not only on Return.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);

    // Replaces the field's text only when it differs, so typing is never disturbed.
    void setSearchText(const QString &text);

Q_SIGNALS:
    // Typing, deleting, pasting or clearing with the clear button.
    void searchTextChanged(const QString &text);
};
