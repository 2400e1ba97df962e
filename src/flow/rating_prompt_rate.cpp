/*
 * Reads the page address once in wake and hands it to the web opener when Bool runs.
 */
#include "flow/rating_prompt_rate.h"

#include "platform/scene.h"

namespace salvo {

void C_3L02DoyoulikethisgameStar::wake() { storePage_ = scene().settings().getString("store_page.game"); }

void C_3L02DoyoulikethisgameStar::Bool() {
    // Hidden before the checks below, so the prompt goes away even when no page can be opened.
    if (Object* prompt = G_3L02Doyoulikethisgame.get()) prompt->setActive(false);
    WebOpener* web = scene().services().web;
    if (!web) return;
    if (storePage_.empty()) {
        scene().log().general("rating prompt: no store page is set (store_page.game)");
        return;
    }
    if (!web->open(storePage_)) scene().log().general("rating prompt: could not open the store page " + storePage_);
}

void C_3L02DoyoulikethisgameStar::fields(FieldVisitor& v) {
    v.field("G_3L02Doyoulikethisgame", G_3L02Doyoulikethisgame);
}

}  // namespace salvo
