#include "views/labels/FieldProblem.h"

#include <QLineEdit>

FieldProblem::FieldProblem(Rule rule, StatusKind kind, QWidget *parent)
    : StatusLabel(QString(), kind, parent)
    , m_rule(std::move(rule))
{
    setVisible(false);
}

void FieldProblem::follow(QLineEdit *field)
{
    connect(field, &QLineEdit::textChanged, this, &FieldProblem::check);
    check(field->text());
}

void FieldProblem::check(const QString &text)
{
    const QString problem = m_rule ? m_rule(text) : QString();
    setText(problem);
    setVisible(!problem.isEmpty());
}
