#include "search/recognizers.h"

RecogTable::RecogTable() {
    for (auto& s : slots) s = nullptr;
    Recognizer* all[8] = {&kk, &kbk, &knk, &knkn, &kpk, &kbpk, &kbkp, &knkp};
    for (Recognizer* r : all) {
        slots[r->secondSignature() * 32 + r->firstSignature()] = r;
        slots[r->firstSignature() * 32 + r->secondSignature()] = r;
    }
}

RecogTable::Recognizer* RecogTable::lookup(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return nullptr;
    return slots[a * 32 + b];
}

RecogTable& getRecogTable() {
    static RecogTable table;
    return table;
}

int RecogTable::KK_Recognizer::recognize(const Board&) { score = 0; return RECOG_EXACT; }
int RecogTable::KBK_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KNK_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KNKN_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KPK_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KBPK_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KBKP_Recognizer::recognize(const Board&) { return RECOG_NONE; }
int RecogTable::KNKP_Recognizer::recognize(const Board&) { return RECOG_NONE; }
