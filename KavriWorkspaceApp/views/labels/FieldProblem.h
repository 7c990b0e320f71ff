#pragma once

#include "views/labels/StatusLabel.h"

#include <functional>

class QLineEdit;

// The line beside a text field that says in one sentence what is wrong with its text, and
// is hidden while nothing is. It only explains: what the field stores is its owner's rule.
class FieldProblem : public StatusLabel
{
    Q_OBJECT
public:
    // The sentence for a text; empty while the text is fine.
    using Rule = std::function<QString(const QString &text)>;

    explicit FieldProblem(Rule rule, StatusKind kind = StatusKind::failed, QWidget *parent = nullptr);

    // Checks `field`'s text now and after every change of it.
    void follow(QLineEdit *field);
    // Shows the sentence for `text`, or hides the line when there is none.
    void check(const QString &text);

private:
    Rule m_rule;
};
