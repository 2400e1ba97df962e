#pragma once
// The title's play control says what it does: it resumes when there is a game to go back to.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class TitlePlay : public Behaviour {
public:
    ObjectRef Create;
    ObjectRef caption;     ///< the play button's caption
    int resumesLevel = 0;  ///< the level PLAY goes back to; 0 when it starts a new game

    const char* typeName() const override { return "TitlePlay"; }
    void frame() override;
    void fields(FieldVisitor& v) override;
};

}  // namespace salvo
