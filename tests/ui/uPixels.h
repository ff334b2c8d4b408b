#pragma once

// Looking at what a widget drew: colours and pictures compared with a tolerance, as the
// rounding of a conversion (premultiplied alpha, a screen's depth) may move a channel.

#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdlib>

// Within pTolerancia on each channel.
inline bool CorProxima(const QColor& pA, const QColor& pB, int pTolerancia = 2) {
  return std::abs(pA.red() - pB.red()) <= pTolerancia &&
         std::abs(pA.green() - pB.green()) <= pTolerancia &&
         std::abs(pA.blue() - pB.blue()) <= pTolerancia &&
         std::abs(pA.alpha() - pB.alpha()) <= pTolerancia;
}

// The same picture as drawn: compared premultiplied, where a nearly transparent pixel's
// colour counts as little as it shows, each channel within pTolerancia.
inline bool MesmaFigura(const QImage& pA, const QImage& pB, int pTolerancia = 2) {
  if (pA.size() != pB.size()) return false;
  const QImage a = pA.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = pB.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > pTolerancia ||
          std::abs(qGreen(p) - qGreen(q)) > pTolerancia ||
          std::abs(qBlue(p) - qBlue(q)) > pTolerancia ||
          std::abs(qAlpha(p) - qAlpha(q)) > pTolerancia)
        return false;
    }
  return true;
}

// The lowest grey level (0 black, 255 white) of pArea of an opaque picture; the whole
// picture when pArea is empty.
inline int MaisEscuro(const QImage& pImagem, QRect pArea = {}) {
  if (pArea.isEmpty()) pArea = pImagem.rect();
  pArea &= pImagem.rect();
  int menor = 255;
  for (int y = pArea.top(); y <= pArea.bottom(); ++y)
    for (int x = pArea.left(); x <= pArea.right(); ++x)
      menor = std::min(menor, qGray(pImagem.pixel(x, y)));
  return menor;
}

// How many pixels of pArea are darker than pLimite: the ink of a text.
inline int PixelsEscuros(const QImage& pImagem, QRect pArea, int pLimite) {
  pArea &= pImagem.rect();
  int n = 0;
  for (int y = pArea.top(); y <= pArea.bottom(); ++y)
    for (int x = pArea.left(); x <= pArea.right(); ++x)
      if (qGray(pImagem.pixel(x, y)) < pLimite) ++n;
  return n;
}

// How much darker than a light background the picture is, over all its pixels: the weight
// of its lines and colours.
inline long Peso(const QImage& pImagem) {
  long peso = 0;
  for (int y = 0; y < pImagem.height(); ++y)
    for (int x = 0; x < pImagem.width(); ++x)
      peso += std::max(0, 0xE0 - qGray(pImagem.pixel(x, y)));
  return peso;
}

// How many pixels of a picture look like an enabled one's: a strong colour or dark.
inline int PixelsVivos(const QImage& pImagem) {
  int n = 0;
  for (int y = 0; y < pImagem.height(); ++y)
    for (int x = 0; x < pImagem.width(); ++x) {
      const QColor c = QColor::fromRgba(pImagem.pixel(x, y));
      if (c.alpha() < 128) continue;
      if ((c.hsvSaturation() >= 100 && c.value() >= 80) || c.value() <= 80) ++n;
    }
  return n;
}

// The ink of each title of pTitulos as drawn now: its dark pixels, inside the borders. A
// bold title has clearly more than the same title drawn normal.
inline QList<int> TintaDosTitulos(QHeaderView& pTitulos) {
  const QImage imagem = pTitulos.viewport()->grab().toImage();
  const qreal escala = pTitulos.viewport()->devicePixelRatioF();
  QList<int> tinta;
  for (int i = 0; i < pTitulos.count(); ++i) {
    const QRect secao(pTitulos.sectionViewportPosition(i), 0, pTitulos.sectionSize(i),
                      pTitulos.viewport()->height());
    const QRect dentro = secao.adjusted(3, 3, -3, -3);
    tinta << PixelsEscuros(imagem, QRect(dentro.topLeft() * escala, dentro.size() * escala), 0x80);
  }
  return tinta;
}

// Each of pTinta against pBase: pNegrito's title at least 15 % more ink (bold), every
// other within 5 % of its own (normal). Empty when so, else what differs.
inline QString SoNegrito(const QList<int>& pTinta, const QList<int>& pBase, int pNegrito) {
  QString falha;
  for (int i = 0; i < pTinta.size(); ++i) {
    const bool ok = i == pNegrito ? pTinta[i] * 100 >= pBase[i] * 115
                                  : std::abs(pTinta[i] - pBase[i]) * 100 <= pBase[i] * 5;
    if (!ok)
      falha += QStringLiteral("title %1: %2 dark pixels, %3 drawn normal; ")
                   .arg(i)
                   .arg(pTinta[i])
                   .arg(pBase[i]);
  }
  return falha;
}

// Whether pTela shows pFigura at pOnde exactly as drawn alone over pFundo (within
// pTolerancia): nothing else was drawn over or under it.
inline bool FiguraLimpa(const QImage& pTela, QPoint pOnde, const QImage& pFigura,
                        const QColor& pFundo, int pTolerancia = 2) {
  QImage esperada(pFigura.size(), QImage::Format_ARGB32_Premultiplied);
  esperada.fill(pFundo);
  {
    QPainter p(&esperada);
    p.drawImage(0, 0, pFigura);
  }
  return MesmaFigura(pTela.copy(QRect(pOnde, pFigura.size())), esperada, pTolerancia);
}
