// Writes the two SMAA lookup tables, smaa_area.raw (160 x 560, RG8) and
// smaa_search.raw (66 x 33, R8), into the directory given as the argument.
//
// The area table holds, for every edge shape the weight pass can find, how
// much of the current pixel lies on the far side of the reconstructed edge.
// The values are computed in double precision in a fixed order and truncated
// to bytes, so the build must not contract multiplies and adds (-ffp-contract=off):
// many diagonal samples lie exactly on the line and their side test depends on
// the rounding of each step.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const int AREA_WIDTH = 160;
static const int AREA_HEIGHT = 560;
static const int SEARCH_WIDTH = 66;
static const int SEARCH_HEIGHT = 33;

struct Vec2 {
    double x, y;
};

static Vec2 add(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }

// ---- Orthogonal edges -------------------------------------------------------

// Area between the segment P-Q and the axis over the pixel column [x, x+1]:
// first the part below the axis, then the part above.
static Vec2 segmentArea(Vec2 p, Vec2 q, double x)
{
    double dx = q.x - p.x;
    double dy = q.y - p.y;
    double h0 = p.y + (dy * (x - p.x)) / dx;
    double h1 = p.y + (dy * (x + 1.0 - p.x)) / dx;

    bool leftInside = p.x <= x && x < q.x;
    bool rightInside = p.x < x + 1.0 && x + 1.0 <= q.x;
    if (!leftInside && !rightInside)
        return { 0.0, 0.0 };

    if (std::copysign(1.0, h0) == std::copysign(1.0, h1) || std::fabs(h0) < 1e-4 || std::fabs(h1) < 1e-4) {
        double m = (h0 + h1) / 2.0;
        return m < 0.0 ? Vec2{ std::fabs(m), 0.0 } : Vec2{ 0.0, std::fabs(m) };
    }

    // The line crosses the axis inside the column: two triangles, the one
    // beyond the segment's end dropped.
    double xc = ((-p.y) * dx) / dy + p.x;
    double f = xc - std::floor(xc);
    double t0 = xc > p.x ? (h0 * f) / 2.0 : 0.0;
    double t1 = xc < q.x ? (h1 * (1.0 - f)) / 2.0 : 0.0;
    // The two triangles have opposite signs; the negative one goes first.
    double s = std::fabs(t0) > std::fabs(t1) ? t0 : -t1;
    return s < 0.0 ? Vec2{ std::fabs(t0), std::fabs(t1) } : Vec2{ std::fabs(t1), std::fabs(t0) };
}

static Vec2 smoothU(Vec2 a, double d)
{
    double t = std::fmin(std::fmax(d / 32.0, 0.0), 1.0);
    double bx = std::sqrt(a.x * 2.0) * 0.5;
    double by = std::sqrt(a.y * 2.0) * 0.5;
    return { bx + (a.x - bx) * t, by + (a.y - by) * t };
}

static Vec2 zArea(Vec2 a, Vec2 b, double mid, double x, double offset)
{
    Vec2 straight = segmentArea(a, b, x);
    if (offset == 0.0)
        return straight;
    Vec2 left = segmentArea(a, { mid, 0.0 }, x);
    Vec2 right = segmentArea({ mid, 0.0 }, b, x);
    return { (straight.x + (left.x + right.x)) / 2.0, (straight.y + (left.y + right.y)) / 2.0 };
}

// Pattern bits: 1 left end low, 2 right end low, 4 left end high, 8 right end high.
static Vec2 orthogonalArea(int pattern, double left, double right, double offset)
{
    double d = left + right + 1.0;
    double high = 0.5 + offset;
    double low = (0.5 + offset) - 1.0;
    double mid = d / 2.0;
    double x = left;
    switch (pattern) {
    case 1: return left <= right ? segmentArea({ 0.0, low }, { mid, 0.0 }, x) : Vec2{ 0.0, 0.0 };
    case 4: return left <= right ? segmentArea({ 0.0, high }, { mid, 0.0 }, x) : Vec2{ 0.0, 0.0 };
    case 2: return left >= right ? segmentArea({ mid, 0.0 }, { d, low }, x) : Vec2{ 0.0, 0.0 };
    case 8: return left >= right ? segmentArea({ mid, 0.0 }, { d, high }, x) : Vec2{ 0.0, 0.0 };
    case 3:
    case 12: {
        double e = pattern == 3 ? low : high;
        Vec2 a = smoothU(segmentArea({ 0.0, e }, { mid, 0.0 }, x), d);
        Vec2 b = smoothU(segmentArea({ mid, 0.0 }, { d, e }, x), d);
        return add(a, b);
    }
    case 6: return zArea({ 0.0, high }, { d, low }, mid, x, offset);
    case 9: return zArea({ 0.0, low }, { d, high }, mid, x, offset);
    case 7:
    case 14: return segmentArea({ 0.0, high }, { d, low }, x);
    case 11:
    case 13: return segmentArea({ 0.0, low }, { d, high }, x);
    default: return { 0.0, 0.0 };
    }
}

// ---- Diagonal edges ---------------------------------------------------------

// Share of the unit cell with lower corner c on the positive side of the line
// P-Q, from a 30 x 30 grid of samples that includes both borders.
static double cellCoverage(Vec2 p, Vec2 q, Vec2 c)
{
    if (p.x == q.x && p.y == q.y)
        return 1.0;
    double mx = (p.x + q.x) / 2.0;
    double my = (p.y + q.y) / 2.0;
    int count = 0;
    for (int s = 0; s < 30; ++s) {
        for (int t = 0; t < 30; ++t) {
            double x = c.x + (double)s / 29.0;
            double y = c.y + (double)t / 29.0;
            double side = (q.y - p.y) * (x - mx) + (p.x - q.x) * (y - my);
            if (side > 0.0)
                ++count;
        }
    }
    return (double)count / 900.0;
}

static Vec2 diagonalLine(Vec2 p, Vec2 q, double left, int ex, int ey, Vec2 offset)
{
    if (ex > 0)
        p = add(p, offset);
    if (ey > 0)
        q = add(q, offset);
    return { 1.0 - cellCoverage(p, q, { 1.0 + left, left }), cellCoverage(p, q, { 1.0 + left, 1.0 + left }) };
}

// Start and end anchors of the one or two lines of each diagonal pattern:
// 0 = O (0,0), 1 = A (1,0), 2 = B (1,1); -1 where there is no second line.
static const int diagonalLines[16][4] = {
    { 2, 2, 1, 1 },  { 1, 0, 1, 1 },  { 0, 1, 1, 1 },  { 1, 1, -1, -1 },
    { 2, 0, 2, 1 },  { 2, 0, 1, 1 },  { 2, 1, -1, -1 }, { 2, 1, 1, 1 },
    { 0, 2, 1, 2 },  { 1, 2, -1, -1 }, { 0, 2, 1, 1 },  { 1, 2, 1, 1 },
    { 2, 2, -1, -1 }, { 2, 2, 1, 2 },  { 2, 2, 2, 1 },  { 2, 2, 1, 1 },
};

static Vec2 diagonalArea(int ex, int ey, double left, double right, Vec2 offset)
{
    static const Vec2 anchors[3] = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 1.0, 1.0 } };
    int pattern = (ex & 1) | ((ey >> 1) << 1) | ((ex >> 1) << 2) | ((ey & 1) << 3);
    double d = left + right + 1.0;
    const int* lines = diagonalLines[pattern];
    Vec2 first = diagonalLine(anchors[lines[0]], add(anchors[lines[1]], { d, d }), left, ex, ey, offset);
    if (lines[2] < 0)
        return first;
    Vec2 second = diagonalLine(anchors[lines[2]], add(anchors[lines[3]], { d, d }), left, ex, ey, offset);
    return { (first.x + second.x) / 2.0, (first.y + second.y) / 2.0 };
}

static unsigned char toByte(double v)
{
    return (unsigned char)(int)(255.0 * v);
}

static std::vector<unsigned char> makeAreaTable()
{
    static const double orthogonalOffsets[7] = { 0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375 };
    static const Vec2 diagonalOffsets[5] = { { 0.0, 0.0 }, { 0.25, -0.25 }, { -0.25, 0.25 }, { 0.125, -0.125 }, { -0.125, 0.125 } };
    static const int orthogonalTiles[4] = { 0, 1, 3, 4 };

    std::vector<unsigned char> table((size_t)AREA_WIDTH * AREA_HEIGHT * 2, 0);
    for (int band = 0; band < 7; ++band) {
        for (int ex : orthogonalTiles) {
            for (int ey : orthogonalTiles) {
                int pattern = (ex >= 3 ? 1 : 0) | (ey >= 3 ? 2 : 0) | (ex == 1 || ex == 4 ? 4 : 0) | (ey == 1 || ey == 4 ? 8 : 0);
                for (int j = 0; j < 16; ++j) {
                    for (int i = 0; i < 16; ++i) {
                        Vec2 v = orthogonalArea(pattern, (double)(i * i), (double)(j * j), orthogonalOffsets[band]);
                        size_t at = 2 * ((size_t)AREA_WIDTH * (80 * band + 16 * ey + j) + 16 * ex + i);
                        table[at] = toByte(v.x);
                        table[at + 1] = toByte(v.y);
                    }
                }
            }
        }
    }
    for (int band = 0; band < 5; ++band) {
        for (int ex = 0; ex < 4; ++ex) {
            for (int ey = 0; ey < 4; ++ey) {
                for (int j = 0; j < 20; ++j) {
                    for (int i = 0; i < 20; ++i) {
                        Vec2 v = diagonalArea(ex, ey, (double)i, (double)j, diagonalOffsets[band]);
                        size_t at = 2 * ((size_t)AREA_WIDTH * (80 * band + 20 * ey + j) + 80 + 20 * ex + i);
                        table[at] = toByte(v.x);
                        table[at + 1] = toByte(v.y);
                    }
                }
            }
        }
    }
    return table;
}

// ---- Search table -----------------------------------------------------------

// The bilinear fetch of a 2 x 2 block of edge flags gives 32 * value =
// f0 + 3 f1 + 7 f2 + 21 f3 (upper left, upper right, lower left, lower right).
static bool decodeFlags(int code, bool flags[4])
{
    for (int bits = 0; bits < 16; ++bits) {
        if ((bits & 1) + 3 * ((bits >> 1) & 1) + 7 * ((bits >> 2) & 1) + 21 * ((bits >> 3) & 1) == code) {
            for (int i = 0; i < 4; ++i)
                flags[i] = (bits >> i) & 1;
            return true;
        }
    }
    return false;
}

static std::vector<unsigned char> makeSearchTable()
{
    std::vector<unsigned char> table((size_t)SEARCH_WIDTH * SEARCH_HEIGHT, 0);
    for (int y = 0; y <= 32; ++y) {
        bool t[4];
        if (!decodeFlags(y, t))
            continue;
        for (int x = 0; x <= 32; ++x) {
            bool c[4];
            if (!decodeFlags(x, c))
                continue;
            int left = !t[3] ? 0 : (t[2] && !c[1] && !c[3] ? 2 : 1);
            int right = !(t[3] && !c[1] && !c[3]) ? 0 : (t[2] && !c[0] && !c[2] ? 2 : 1);
            table[(size_t)SEARCH_WIDTH * y + x] = (unsigned char)(127 * left);
            table[(size_t)SEARCH_WIDTH * y + 33 + x] = (unsigned char)(127 * right);
        }
    }
    return table;
}

static bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == NULL) {
        std::fprintf(stderr, "smaa_tables: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "smaa_tables: error writing %s\n", path.c_str());
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: smaa_tables <output directory>\n");
        return 2;
    }
    std::string directory = argv[1];
    bool ok = writeFile(directory + "/smaa_area.raw", makeAreaTable());
    ok = writeFile(directory + "/smaa_search.raw", makeSearchTable()) && ok;
    return ok ? 0 : 1;
}
