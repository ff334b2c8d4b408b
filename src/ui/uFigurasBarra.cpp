/*
 * Paints the toolbar figures as vector drawings on a 24-unit grid and turns them into icons at 16,
 * 24, 32 and 48 pixels. Desenhar picks the drawing for a figure and Folha supplies the page shape
 * the drawings share. Each size also gets a disabled variant, greyed by Desabilitada.
 * ComFiguraDesabilitada gives an existing icon the same disabled variants at the same sizes.
 */
#include "ui/uFigurasBarra.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Tamanhos[] = {16, 24, 32, 48};

const QColor kContorno(0x1F, 0x4E, 0x8C);  // dark blue
const QColor kFolha(0xFF, 0xFF, 0xFF);
const QColor kFolhaFundo(0xBF, 0xD9, 0xF6);  // light blue
const QColor kVerde(0x1E, 0x9E, 0x3A);
const QColor kLaranja(0xF0, 0x8C, 0x00);
const QColor kVermelho(0xD3, 0x22, 0x22);

// A page with a folded corner inside the box (x, y, w, h) of a 24-unit picture.
void Folha(QPainter& pPintor, qreal pX, qreal pY, qreal pL, qreal pA, const QColor& pFundo) {
  // The fold takes 35% of the width: a 14-unit page has a 4.9-unit corner cut off its top right.
  const qreal dobra = pL * 0.35;
  QPainterPath folha;
  folha.moveTo(pX, pY);
  folha.lineTo(pX + pL - dobra, pY);
  folha.lineTo(pX + pL, pY + dobra);
  folha.lineTo(pX + pL, pY + pA);
  folha.lineTo(pX, pY + pA);
  folha.closeSubpath();
  pPintor.setPen(QPen(kContorno, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  pPintor.setBrush(pFundo);
  pPintor.drawPath(folha);
  QPainterPath canto;
  canto.moveTo(pX + pL - dobra, pY);
  canto.lineTo(pX + pL - dobra, pY + dobra);
  canto.lineTo(pX + pL, pY + dobra);
  pPintor.setBrush(Qt::NoBrush);
  pPintor.drawPath(canto);
}

void Desenhar(QPainter& pPintor, TFiguraBarra pFigura) {
  switch (pFigura) {
    case TFiguraBarra::Nova: {
      Folha(pPintor, 3, 1.5, 14, 19, kFolha);
      pPintor.setPen(Qt::NoPen);
      pPintor.setBrush(kVerde);
      pPintor.drawEllipse(QPointF(17, 17), 6, 6);
      pPintor.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
      pPintor.drawLine(QPointF(17, 13.5), QPointF(17, 20.5));
      pPintor.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
      break;
    }
    case TFiguraBarra::Copiar:
      Folha(pPintor, 2, 1.5, 13, 16, kFolhaFundo);
      Folha(pPintor, 8.5, 6.5, 13, 16, kFolha);
      break;
    case TFiguraBarra::Editar: {
      Folha(pPintor, 2, 1.5, 14, 19, kFolha);
      // A pencil across the page's lower right corner.
      pPintor.save();
      // The pencil is drawn in its own axes, centred near the corner and turned 45 degrees; save
      // and restore keep that transform from reaching later drawing.
      pPintor.translate(15.5, 14.5);
      pPintor.rotate(45);
      pPintor.setPen(QPen(QColor(0x7A, 0x48, 0x00), 1.0));
      pPintor.setBrush(kLaranja);
      pPintor.drawRect(QRectF(-2.6, -9, 5.2, 13));
      QPainterPath ponta;
      ponta.moveTo(-2.6, 4);
      ponta.lineTo(2.6, 4);
      ponta.lineTo(0, 8.5);
      ponta.closeSubpath();
      pPintor.setBrush(QColor(0xF5, 0xD6, 0xA0));
      pPintor.drawPath(ponta);
      pPintor.restore();
      break;
    }
    case TFiguraBarra::Excluir: {
      pPintor.setPen(QPen(kVermelho, 4.2, Qt::SolidLine, Qt::RoundCap));
      pPintor.drawLine(QPointF(5, 5), QPointF(19, 19));
      pPintor.drawLine(QPointF(19, 5), QPointF(5, 19));
      break;
    }
  }
}

// Grey, light and half transparent: the picture of something that cannot be used now.
QPixmap Desabilitada(const QPixmap& pFigura) {
  QImage imagem = pFigura.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < imagem.height(); ++y) {
    auto* linha = reinterpret_cast<QRgb*>(imagem.scanLine(y));
    for (int x = 0; x < imagem.width(); ++x) {
      const QRgb p = linha[x];
      // Grey levels 0 to 255 map onto 150 to 240, so black becomes mid grey and white becomes
      // light grey. Alpha is halved, so 255 becomes 127.
      const int cinza = 150 + qGray(p) * 90 / 255;
      linha[x] = qRgba(cinza, cinza, cinza, qAlpha(p) / 2);
    }
  }
  QPixmap resultado = QPixmap::fromImage(imagem);
  // The source's pixel ratio is kept, so the faded copy is shown at the same size as the normal
  // one.
  resultado.setDevicePixelRatio(pFigura.devicePixelRatio());
  return resultado;
}

}  // namespace

QIcon FiguraBarra(TFiguraBarra pFigura) {
  QIcon icone;
  for (int tamanho : Tamanhos) {
    QPixmap figura(tamanho, tamanho);
    figura.fill(Qt::transparent);
    QPainter pintor(&figura);
    pintor.setRenderHint(QPainter::Antialiasing);
    // The 24-unit drawing is fitted to each size: at 16 pixels the scale is 0.667, so a point at
    // 24 lands at 16.
    pintor.scale(tamanho / 24.0, tamanho / 24.0);
    Desenhar(pintor, pFigura);
    // The painter is ended before the pixmap is handed to the icon, so the picture is complete.
    pintor.end();
    icone.addPixmap(figura, QIcon::Normal);
    icone.addPixmap(Desabilitada(figura), QIcon::Disabled);
  }
  return icone;
}

QIcon ComFiguraDesabilitada(const QIcon& pIcone) {
  QIcon icone;
  for (int tamanho : Tamanhos) {
    const QPixmap figura = pIcone.pixmap(tamanho, tamanho);
    // Sizes the given icon cannot supply are skipped, so the result may hold fewer than four
    // sizes.
    if (figura.isNull()) continue;
    icone.addPixmap(figura, QIcon::Normal);
    icone.addPixmap(Desabilitada(figura), QIcon::Disabled);
  }
  return icone;
}
