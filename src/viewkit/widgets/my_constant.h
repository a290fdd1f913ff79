// The kit-wide default corner radii of containers, cards and buttons.
#pragma once

namespace velmora {

struct MyConstantData {
    double containerRadius = 4;
    double cardRadius = 4;
    double buttonRadius = 4;
};

class MyConstant {
public:
    static const MyConstantData& constant() { return data(); }
    static void setConstant(const MyConstantData& constant) { data() = constant; }

private:
    static MyConstantData& data() {
        static MyConstantData value;
        return value;
    }
};

}  // namespace velmora
