#pragma once
// Small value types shared by the runtime and the game.
#include <cmath>
#include <cstdint>
#include <string>

namespace salvo {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3, Vec3) = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec2 xy() const { return {x, y}; }
};

/// Moves `from` toward `to` by at most `maxStep`, landing exactly on `to` when closer.
Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep);

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(Color, Color) = default;
};

/// The shortest text that reads back as the same 32-bit real: 40 -> "40", -7.5 -> "-7.5".
std::string shortestReal(float v);

/// Degrees to radians and back, with the game's constant.
constexpr float kRadToDeg = 57.29578f;
inline float radians(float deg) { return deg / kRadToDeg; }

}  // namespace salvo
