#include "ui/Unit1.h"

#include "animation/Arithmetic.h"
#include "animation/Figures.h"

TForm1* Form1 = nullptr;
std::int32_t FigureRow = 0;

template <>
const FormClassInfo& FormClassOf<TForm1>() {
  using P = Published<TForm1>;
  static const FormClassInfo info{
      "TForm1",
      {P::Field("Button1", &TForm1::Button1), P::Field("PaintBox1", &TForm1::PaintBox1),
       P::Field("Timer1", &TForm1::Timer1), P::Field("Timer2", &TForm1::Timer2),
       P::Field("Timer3", &TForm1::Timer3), P::Field("Timer4", &TForm1::Timer4)},
      {P::Method("Button1Click", &TForm1::Button1Click),
       P::Method("Timer1Timer", &TForm1::Timer1Timer),
       P::Method("Timer2Timer", &TForm1::Timer2Timer),
       P::Method("Timer3Timer", &TForm1::Timer3Timer),
       P::Method("Timer4Timer", &TForm1::Timer4Timer)}};
  return info;
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  PaintBox1->Canvas.Brush.Color = kPressColor;
  Shift = 0;
  Timer1->Enabled = true;
  Timer1->Interval = kStepInterval;
  Timer3->Interval = kStepInterval;
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  Shift = Wrapped(Shift + 1LL);
  DrawFigures();
  if (Shift >= kContractedShift) {
    PaintBox1->Canvas.Brush.Color = RGBToColor(kAmber.red, kAmber.green, kAmber.blue);
    Timer1->Enabled = false;
    Timer2->Enabled = true;
  }
}

void TForm1::Timer2Timer(TObject* /*Sender*/) {
  Timer3->Enabled = true;
  DrawFigures();
  Timer2->Enabled = false;
}

void TForm1::Timer3Timer(TObject* /*Sender*/) {
  Shift = Wrapped(Shift - 1LL);
  DrawFigures();
  if (Shift <= kExpandedShift) {
    PaintBox1->Canvas.Brush.Color = RGBToColor(kTeal.red, kTeal.green, kTeal.blue);
    Timer3->Enabled = false;
    Timer4->Enabled = true;
  }
}

void TForm1::Timer4Timer(TObject* /*Sender*/) {
  DrawFigures();
  Timer1->Enabled = true;
  Timer4->Enabled = false;
}

void TForm1::DrawFigures() {
  DrawLattices(PaintBox1->Canvas, Shift, FigureRow);
}
