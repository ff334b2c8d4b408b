#pragma once

#include <QIcon>

// The main window's tool bar pictures. Each icon carries its own disabled pictures, greyed
// and faded, so that a disabled action never looks like an enabled one whatever the
// enabled picture's colours.

enum class TFiguraBarra { Nova, Copiar, Editar, Excluir };

// A coloured picture of the action, drawn at the usual tool bar sizes.
QIcon FiguraBarra(TFiguraBarra pFigura);

// pIcone's pictures with their disabled forms made from them.
QIcon ComFiguraDesabilitada(const QIcon& pIcone);
