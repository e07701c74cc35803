#pragma once

#include <QWidget>

class TCMPForm : public QWidget {
  Q_OBJECT
 public:
  explicit TCMPForm(QWidget* Parent = nullptr);
};

extern TCMPForm* CMPForm;
