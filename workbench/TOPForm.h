#pragma once

#include <QWidget>

class TOPForm : public QWidget {
  Q_OBJECT
 public:
  explicit TOPForm(QWidget* Parent = nullptr);
};

extern TOPForm* OPForm;
