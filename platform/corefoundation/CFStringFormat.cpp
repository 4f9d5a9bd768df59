// CFStringFormat.cpp - printf-style formatting into strings, with %@ for Core Foundation objects.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFStringEncoding.h"
#include "corefoundation/CFStringObject.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Size, PtrDiff and IntMax are all read and printed as long long in formatInteger.
enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, PtrDiff, IntMax };

// Width and precision of -1 mean the conversion did not give one. The flags are kept as text so
// they can be copied back into a printf directive.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char type = 0;
};

// The non-zero test matters because strchr also matches a string's terminating NUL. Without it,
// the '\0' that peek returns at the end of the format would count as a member of every set.
bool isOneOf(char16_t unit, const char* set) {
    return unit != 0 && unit < 0x80 && std::strchr(set, char(unit));
}

// Reads a conversion starting after '%'; returns the index after it, or npos when malformed.
size_t parseConversion(const std::u16string& format, size_t i, Conversion& conversion, va_list& arguments) {
    // Past the end, peek returns NUL, which no set contains, so parsing stops and an unfinished
    // conversion is reported as malformed.
    auto peek = [&]() -> char16_t { return i < format.size() ? format[i] : u'\0'; };
    while (isOneOf(peek(), "-+ #0'"))
        conversion.flags += char(format[i++]);
    // A '*' width takes the next int argument. A negative value means left-justify, as in printf,
    // so it becomes the '-' flag and a positive width.
    if (peek() == u'*') {
        conversion.width = va_arg(arguments, int);
        if (conversion.width < 0) {
            conversion.flags += '-';
            conversion.width = -conversion.width;
        }
        ++i;
    } else {
        // Starts from -1 so that a width of none stays absent. For "12" the width goes to 1, then
        // 1 * 10 + 2 = 12.
        for (conversion.width = -1; peek() >= u'0' && peek() <= u'9'; ++i)
            conversion.width = (conversion.width < 0 ? 0 : conversion.width * 10) + (format[i] - u'0');
    }
    // A '.' alone sets precision 0, and '.*' reads the precision from the next int argument.
    if (peek() == u'.') {
        ++i;
        conversion.precision = 0;
        if (peek() == u'*') {
            conversion.precision = va_arg(arguments, int);
            ++i;
        } else {
            for (; peek() >= u'0' && peek() <= u'9'; ++i)
                conversion.precision = conversion.precision * 10 + (format[i] - u'0');
        }
    }
    // Reads at most one length modifier; 'q' means the same as "ll".
    switch (peek()) {
    case u'h':
        ++i;
        conversion.length = Length::Short;
        if (peek() == u'h') {
            ++i;
            conversion.length = Length::Char;
        }
        break;
    case u'l':
        ++i;
        conversion.length = Length::Long;
        if (peek() == u'l') {
            ++i;
            conversion.length = Length::LongLong;
        }
        break;
    case u'q':
        ++i;
        conversion.length = Length::LongLong;
        break;
    case u'L':
        ++i;
        conversion.length = Length::LongDouble;
        break;
    case u'z':
        ++i;
        conversion.length = Length::Size;
        break;
    case u't':
        ++i;
        conversion.length = Length::PtrDiff;
        break;
    case u'j':
        ++i;
        conversion.length = Length::IntMax;
        break;
    default:
        break;
    }
    char16_t type = peek();
    // An unknown conversion character makes the whole format malformed.
    if (!isOneOf(type, "diuoxXcCsSpfFeEgGaA@%"))
        return std::u16string::npos;
    conversion.type = char(type);
    return i + 1;
}

// Rebuilds a narrow printf directive from the parsed parts. For example, flags "-", width 5,
// precision 2, modifier "l" and type 'd' give "%-5.2ld". Widths taken from '*' are written as
// plain digits.
std::string printfSpec(const Conversion& conversion, const char* lengthModifier, char type) {
    std::string directive = "%" + conversion.flags;
    if (conversion.width >= 0)
        directive += std::to_string(conversion.width);
    if (conversion.precision >= 0)
        directive += "." + std::to_string(conversion.precision);
    directive += lengthModifier;
    directive += type;
    return directive;
}

template <typename T> std::string formatValue(const std::string& directive, T value) {
    // Measures first with a null buffer, then formats into size + 1 bytes to leave room for
    // snprintf's NUL, then trims that NUL off. A negative size means snprintf failed and gives
    // empty text.
    int size = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (size < 0)
        return {};
    std::string text(size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    text.resize(size_t(size));
    return text;
}

// Pads or cuts already-converted text to the conversion's width and precision (for %@, %S, %C).
std::u16string padded(std::u16string text, const Conversion& conversion) {
    // Precision cuts the text to that many UTF-16 units, except for %C. Width pads with spaces on
    // the left, or on the right with the '-' flag. For example, "abcdef" under %-8.3@ becomes
    // "abc" followed by five spaces.
    if (conversion.precision >= 0 && text.size() > size_t(conversion.precision) && conversion.type != 'C')
        text.resize(size_t(conversion.precision));
    if (conversion.width > 0 && text.size() < size_t(conversion.width)) {
        std::u16string padding(size_t(conversion.width) - text.size(), u' ');
        text = conversion.flags.find('-') != std::string::npos ? text + padding : padding + text;
    }
    return text;
}

// A conversion with no flags, width or precision, converted without printf: port and file names are
// formatted this way on every hot-key press.
template <typename T> std::u16string plainInteger(T value, char type) {
    // std::to_chars writes lowercase hex digits, so %X converts them afterwards. The 24-character
    // buffer holds any 64-bit value in octal together with a minus sign.
    int base = type == 'x' || type == 'X' ? 16 : type == 'o' ? 8 : 10;
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, base);
    std::u16string text(digits, end);
    if (type == 'X')
        for (char16_t& unit : text)
            if (unit >= u'a' && unit <= u'f')
                unit = char16_t(unit - u'a' + u'A');
    return text;
}

std::u16string formatInteger(const Conversion& conversion, va_list& arguments) {
    bool isSigned = conversion.type == 'd' || conversion.type == 'i';
    // The fast path is taken only for a bare conversion with no modifier or with 'l'. Everything
    // else goes through snprintf.
    bool plain = conversion.flags.empty() && conversion.width < 0 && conversion.precision < 0;
    if (plain && (conversion.length == Length::None || conversion.length == Length::Long)) {
        if (conversion.length == Length::Long)
            return isSigned ? plainInteger(va_arg(arguments, long), conversion.type)
                            : plainInteger(va_arg(arguments, unsigned long), conversion.type);
        return isSigned ? plainInteger(va_arg(arguments, int), conversion.type)
                        : plainInteger(va_arg(arguments, unsigned), conversion.type);
    }
    switch (conversion.length) {
    case Length::Long:
        return cf::encoding::fromUTF8Lenient(
            isSigned ? formatValue(printfSpec(conversion, "l", conversion.type), va_arg(arguments, long))
                     : formatValue(printfSpec(conversion, "l", conversion.type),
                                   va_arg(arguments, unsigned long)));
    // These lengths are read from the arguments as long long or unsigned long long and printed
    // with "ll".
    case Length::LongLong:
    case Length::IntMax:
    case Length::Size:
    case Length::PtrDiff:
        return cf::encoding::fromUTF8Lenient(
            isSigned
                ? formatValue(printfSpec(conversion, "ll", conversion.type), va_arg(arguments, long long))
                : formatValue(printfSpec(conversion, "ll", conversion.type),
                              va_arg(arguments, unsigned long long)));
    default: {
        // Varargs promote char and short to int, so the value is read as an int and then narrowed.
        // For example, %hhd with 300 prints 44.
        int value = va_arg(arguments, int);
        if (conversion.length == Length::Char)
            value = isSigned ? int(static_cast<signed char>(value)) : int(static_cast<unsigned char>(value));
        if (conversion.length == Length::Short)
            value = isSigned ? int(static_cast<short>(value)) : int(static_cast<unsigned short>(value));
        return cf::encoding::fromUTF8Lenient(
            isSigned ? formatValue(printfSpec(conversion, "", conversion.type), value)
                     : formatValue(printfSpec(conversion, "", conversion.type), unsigned(value)));
    }
    }
}

std::u16string formatOne(const Conversion& conversion, va_list& arguments) {
    switch (conversion.type) {
    // "%%" consumes no argument.
    case '%':
        return u"%";
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return formatInteger(conversion, arguments);
    case 'c':
        return cf::encoding::fromUTF8Lenient(
            formatValue(printfSpec(conversion, "", 'c'), va_arg(arguments, int)));
    case 'C': {
        // %C takes an int argument and keeps it as a single UTF-16 unit.
        std::u16string text(1, char16_t(va_arg(arguments, int)));
        return padded(text, conversion);
    }
    case 's': {
        // A null %s argument prints "(null)" instead of being passed to snprintf.
        const char* text = va_arg(arguments, const char*);
        return cf::encoding::fromUTF8Lenient(
            formatValue(printfSpec(conversion, "", 's'), text ? text : "(null)"));
    }
    case 'S': {
        const auto* units = va_arg(arguments, const char16_t*);
        return padded(units ? std::u16string(units) : u"(null)", conversion);
    }
    case 'p':
        return cf::encoding::fromUTF8Lenient(
            formatValue(printfSpec(conversion, "", 'p'), va_arg(arguments, void*)));
    case '@': {
        // A string object is spliced in as its own UTF-16 units. Any other object is shown through
        // its describe() text, read as UTF-8.
        CFTypeRef object = va_arg(arguments, CFTypeRef);
        if (cf::isType(object, cf::kStringTypeID))
            return padded(cf::string(static_cast<CFStringRef>(object))->units(), conversion);
        return padded(cf::encoding::fromUTF8Lenient(cf::describe(object)), conversion);
    }
    // The remaining types are f, F, e, E, g, G, a and A, read as double, or as long double with
    // 'L'.
    default: // floating point
        if (conversion.length == Length::LongDouble)
            return cf::encoding::fromUTF8Lenient(
                formatValue(printfSpec(conversion, "L", conversion.type), va_arg(arguments, long double)));
        return cf::encoding::fromUTF8Lenient(
            formatValue(printfSpec(conversion, "", conversion.type), va_arg(arguments, double)));
    }
}

// The formatted text, or nothing when the format is malformed.
std::optional<std::u16string> formatUnits(CFStringRef format, va_list arguments) {
    // A format that is not a string is logged by checkedString and gives nothing.
    const __CFString* formatString = cf::checkedString(format, "CFStringCreateWithFormat");
    if (!formatString)
        return std::nullopt;
    std::u16string pattern = formatString->units();
    std::u16string out;
    va_list args;
    // Works on a copy so the caller's va_list is left as it was. parseConversion and formatOne
    // both take `args` by reference, so arguments are consumed strictly in pattern order.
    va_copy(args, arguments);
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != u'%') {
            // Copies the literal text up to the next '%' in a single append.
            size_t end = std::min(pattern.find(u'%', i), pattern.size());
            out.append(pattern, i, end - i);
            i = end;
            continue;
        }
        Conversion conversion;
        size_t next = parseConversion(pattern, i + 1, conversion, args);
        // A malformed conversion logs the whole pattern and discards the partial output. The
        // copied va_list is still ended before returning.
        if (next == std::u16string::npos) {
            std::fprintf(stderr, "CFStringCreateWithFormat: malformed conversion in \"%s\"\n",
                         cf::encoding::toUTF8(pattern).c_str());
            va_end(args);
            return std::nullopt;
        }
        out += formatOne(conversion, args);
        i = next;
    }
    va_end(args);
    return out;
}

} // namespace

extern "C" {

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
    std::optional<std::u16string> units = formatUnits(format, arguments);
    // The allocator and the format options are ignored. A malformed format gives NULL.
    return units ? cf::makeString(std::move(*units)) : nullptr;
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format,
                                     ...) {
    va_list arguments;
    va_start(arguments, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, arguments);
    va_end(arguments);
    return result;
}

void CFStringAppendFormatAndArguments(CFMutableStringRef theString, CFDictionaryRef, CFStringRef format,
                                      va_list arguments) {
    // The target must be a mutable string. If the format fails, the string is left unchanged.
    __CFString* str = cf::checkedMutableString(theString, "CFStringAppendFormat");
    if (!str)
        return;
    if (std::optional<std::u16string> units = formatUnits(format, arguments))
        str->mutableUnits() += *units;
}

void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef formatOptions, CFStringRef format,
                          ...) {
    va_list arguments;
    va_start(arguments, format);
    CFStringAppendFormatAndArguments(theString, formatOptions, format, arguments);
    va_end(arguments);
}

} // extern "C"
