#pragma once

// Module KXconst: the maker's program codes.

#include <QString>

enum TKodProgramu { kpNil, kpZorbin8, kpMavet8, kpPelkan8, kpRuvola8, kpMavet9, kpPelkan9, kpDravon };

QString KodProgramuToCode(TKodProgramu pKod);
// Only "Mavet", "Zorbin" and "Ruvola" (any case) are recognised; every other text gives kpNil.
TKodProgramu CodeToKodProgramu(const QString &pCode);
