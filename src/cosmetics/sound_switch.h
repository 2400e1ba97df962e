#pragma once
// The sound switch: flips "Bgm" and shows the matching picture.
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The sound switch.
class bgmButton : public Behaviour {
public:
    std::vector<std::string> SpriteShowBgm;  ///< [0] sound off, [1] sound on
    ObjectRef ImageG;                        ///< the image that shows the current picture

    const char* typeName() const override { return "bgmButton"; }
    /// "Bgm" is 1 on a fresh install.
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;
    /// 1 becomes 0; anything else (0, absent, odd values) becomes 1.
    void Bool();

private:
    bool loggedOdd_ = false;
};

}  // namespace salvo
