// Draws the three sample seal images: a red round seal with a ring of text and
// a star, a blue oval seal on off-white paper, and a black square seal with a
// slight photo tint. Usage: make_samples OUTPUT_FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

// Ten vertices alternate between the outer and inner radius, 36 degrees apart, starting at -90
// degrees, which is straight up because image y grows downward. Filled, they make a five-pointed
// star with a tip on top; coordinates are truncated to whole pixels.
std::vector<cv::Point> star(cv::Point2d centre, double outer, double inner) {
    std::vector<cv::Point> points;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        points.emplace_back(cv::Point(static_cast<int>(centre.x + radius * std::cos(angle)),
                                      static_cast<int>(centre.y + radius * std::sin(angle))));
    }
    return points;
}

// Letters spaced along an arc, each turned to face the centre.
void ringText(cv::Mat& image, const std::string& text, cv::Point2d centre, double radius,
              double fromDegrees, double toDegrees, const cv::Scalar& colour) {
    // Each letter is drawn white on a black 40x40 mask, rotated about the mask's centre, and then
    // used as a mask to paint the colour into the image.
    const int size = 40;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Letters are spread evenly, with the first at fromDegrees and the last at toDegrees; a
        // single letter sits halfway.
        const double t = text.size() == 1 ? 0.5 : double(i) / double(text.size() - 1);
        const double degrees = fromDegrees + t * (toDegrees - fromDegrees);
        const double angle = degrees * std::numbers::pi / 180.0;
        cv::Mat glyph(size, size, CV_8UC1, cv::Scalar(0));
        cv::putText(glyph, std::string(1, text[i]), cv::Point(9, 31), cv::FONT_HERSHEY_DUPLEX, 1.0,
                    cv::Scalar(255), 2, cv::LINE_AA);
        const cv::Mat turn =
            cv::getRotationMatrix2D(cv::Point2f(size / 2.0f, size / 2.0f), -(degrees + 90), 1.0);
        cv::warpAffine(glyph, glyph, turn, glyph.size());
        const cv::Point at(static_cast<int>(centre.x + radius * std::cos(angle)) - size / 2,
                           static_cast<int>(centre.y + radius * std::sin(angle)) - size / 2);
        // Clipping to the image keeps letters near the edge inside it, and the mask is cut at the
        // same offset. Any nonzero mask pixel takes the full colour.
        const cv::Rect area = cv::Rect(at, glyph.size()) & cv::Rect(0, 0, image.cols, image.rows);
        image(area).setTo(colour, glyph(cv::Rect(area.tl() - at, area.size())));
    }
}

cv::Mat redRoundSeal() {
    cv::Mat image(320, 320, CV_8UC3, cv::Scalar(255, 255, 255));
    // OpenCV colours are blue, green, red, so this is mostly red.
    const cv::Scalar red(40, 30, 220);
    const cv::Point2d centre(160, 160);
    cv::circle(image, centre, 145, red, 9, cv::LINE_AA);
    // 150 to 390 degrees is a 240-degree arc centred on the top. Its 24 letters land about 10.4
    // degrees apart, some 20 pixels at radius 112, which leaves the bottom free for the word
    // below.
    ringText(image, "STAMPWELL TRADING CO LTD", centre, 112, 150, 390, red);
    cv::fillPoly(image, std::vector<std::vector<cv::Point>>{star(centre, 48, 19)}, red,
                 cv::LINE_AA);
    cv::putText(image, "CONTRACT", cv::Point(92, 246), cv::FONT_HERSHEY_DUPLEX, 0.9, red, 2,
                cv::LINE_AA);
    return image;
}

cv::Mat blueOvalSeal() {
    cv::Mat image(240, 360, CV_8UC3, cv::Scalar(228, 240, 246));  // off-white paper
    const cv::Scalar blue(170, 70, 20);
    cv::ellipse(image, cv::Point(180, 120), cv::Size(160, 100), 0, 0, 360, blue, 7, cv::LINE_AA);
    cv::ellipse(image, cv::Point(180, 120), cv::Size(146, 87), 0, 0, 360, blue, 2, cv::LINE_AA);
    cv::putText(image, "FINANCE", cv::Point(95, 110), cv::FONT_HERSHEY_DUPLEX, 1.3, blue, 3,
                cv::LINE_AA);
    cv::putText(image, "DEPARTMENT", cv::Point(95, 160), cv::FONT_HERSHEY_DUPLEX, 0.9, blue, 2,
                cv::LINE_AA);
    return image;
}

cv::Mat blackSquareSeal() {
    cv::Mat image(260, 260, CV_8UC3, cv::Scalar(236, 242, 244));
    const cv::Scalar ink(28, 24, 20);
    cv::rectangle(image, cv::Point(30, 30), cv::Point(230, 230), ink, 10, cv::LINE_AA);
    cv::putText(image, "BID", cv::Point(72, 122), cv::FONT_HERSHEY_TRIPLEX, 1.8, ink, 4,
                cv::LINE_AA);
    cv::putText(image, "SEAL", cv::Point(62, 195), cv::FONT_HERSHEY_TRIPLEX, 1.8, ink, 4,
                cv::LINE_AA);
    // A slight warm tint from top-left to bottom-right, as a phone photo has.
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            auto& pixel = image.at<cv::Vec3b>(y, x);
            // Shade rises from 0 at the top-left to (259 + 259) / 40 = 12 at the bottom-right.
            // Blue drops by it and red rises by half of it, clamped to 0..255, and the ink is
            // tinted too because it is drawn first.
            const int shade = (x + y) / 40;
            pixel[0] = cv::saturate_cast<uchar>(pixel[0] - shade);
            pixel[2] = cv::saturate_cast<uchar>(pixel[2] + shade / 2);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // && stops at the first failed write, so any later images are not written and the exit status
    // is 1.
    const bool ok = cv::imwrite((folder / "red-round-seal.png").string(), redRoundSeal()) &&
                    cv::imwrite((folder / "blue-oval-seal.png").string(), blueOvalSeal()) &&
                    cv::imwrite((folder / "black-square-seal.png").string(), blackSquareSeal());
    return ok ? 0 : 1;
}
