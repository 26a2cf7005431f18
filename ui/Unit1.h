#pragma once

#include <cstdint>

#include "animation/Sequence.h"
#include "platform/Forms.h"
#include "platform/Timer.h"

// The program's window: a paint area with an animation of four-bar figures, started by a button.
class TForm1 : public TForm {
 public:
  using TForm::TForm;

  TButton* Button1 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  TTimer* Timer1 = nullptr;  // contracting, a step a tick
  TTimer* Timer2 = nullptr;  // the pause after contracting
  TTimer* Timer3 = nullptr;  // expanding, a step a tick
  TTimer* Timer4 = nullptr;  // the pause after expanding

  void Button1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Timer3Timer(TObject* Sender);
  void Timer4Timer(TObject* Sender);

 private:
  void DrawFigures();
};

template <>
const FormClassInfo& FormClassOf<TForm1>();

extern TForm1* Form1;
// The row counter of DrawFigures' inner loop.
extern std::int32_t FigureRow;
