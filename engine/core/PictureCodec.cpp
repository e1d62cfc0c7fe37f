// Picture decoding through the imaging codecs (WIC).
#include "core/PictureCodec.h"

#include <windows.h>
#include <wincodec.h>

#include <stdlib.h>

// Declared by hand and exported by the WIC library; it yields the factory directly, without a
// CoCreateInstance call.
extern "C" HRESULT WINAPI WICCreateImagingFactory_Proxy(UINT version, IWICImagingFactory** factory);

namespace
{
    // Accepts null and clears the pointer afterwards, so it can run on objects that were not
    // created, and repeating it does nothing.
    template<class T> void release(T*& object)
    {
        if (object)
            object->Release();
        object = nullptr;
    }

    // D3DX takes packed rows of 1, 2 and 4 bits as a byte per pixel, reads palettes wrongly
    // and refuses sixteen bits per channel.
    bool isMisread(const WICPixelFormatGUID& format)
    {
        // Format identifiers are compared exactly, so a layout absent from the table counts as
        // readable: 8bppIndexed is listed, 8bppGray is not.
        static const GUID* const misread[] = {
            &GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
            &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat2bppGray,
            &GUID_WICPixelFormat4bppGray,    &GUID_WICPixelFormat16bppGray,   &GUID_WICPixelFormat48bppRGB,
            &GUID_WICPixelFormat48bppBGR,    &GUID_WICPixelFormat64bppRGBA,   &GUID_WICPixelFormat64bppBGRA,
            &GUID_WICPixelFormat64bppPRGBA,  &GUID_WICPixelFormat64bppPBGRA,
        };
        for (const GUID* known : misread)
            if (IsEqualGUID(format, *known))
                return true;
        return false;
    }

    // The first frame of a decoder of the file or of the bytes; it holds its factory and
    // stream until it goes.
    class Frame
    {
    public:
        Frame() : factory(nullptr), stream(nullptr), decoder(nullptr), frame(nullptr) {}
        ~Frame()
        {
            // Reverse order of creation: the frame goes before its decoder, the decoder before the
            // stream it reads, and the factory that made them last.
            release(frame);
            release(decoder);
            release(stream);
            release(factory);
        }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        bool openFile(const wchar_t* path)
        {
            // The chain stops at the first failure and leaves the release of what already exists
            // to the destructor. Open a Frame once only, since a second open would overwrite its
            // pointers without releasing them.
            return path && *path && makeFactory() &&
                   SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                                WICDecodeMetadataCacheOnDemand, &decoder)) &&
                   takeFrame();
        }

        bool openMemory(const void* bytes, uint32_t size)
        {
            // The stream reads the caller's block in place without copying it, so the bytes must
            // stay valid as long as the Frame; the cast only satisfies the parameter type.
            return bytes && size > 0 && makeFactory() && SUCCEEDED(factory->CreateStream(&stream)) &&
                   SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), DWORD(size))) &&
                   SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                              &decoder)) &&
                   takeFrame();
        }

        bool size(int& width, int& height)
        {
            UINT w = 0, h = 0;
            // width and height are written only on success. The limit also keeps the byte counts
            // in decode within 32 bits: 8192 x 8192 x 4 is 268,435,456.
            if (!frame || FAILED(frame->GetSize(&w, &h)) || w < 1 || h < 1 || w > UINT(PictureCodec::maxEdge) ||
                h > UINT(PictureCodec::maxEdge))
                return false;
            width = int(w);
            height = int(h);
            return true;
        }

        bool decode(PictureCodec::Pixels& out, bool onlyMisread)
        {
            WICPixelFormatGUID format;
            int width = 0, height = 0;
            // These refusals come before the conversion, so with onlyMisread a layout outside the
            // table costs no pixel buffer.
            if (!size(width, height) || FAILED(frame->GetPixelFormat(&format)) || (onlyMisread && !isMisread(format)))
                return false;
            IWICBitmapSource* converted = nullptr;
            if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted)))
                return false;
            // Rows are packed without padding: a width of 5 gives a stride of 20 bytes.
            const UINT stride = UINT(width) * 4;
            uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t(stride) * size_t(height)));
            // A null rectangle means the whole picture. Codecs may do the real decoding only here,
            // so a damaged file can open well and still fail now.
            const bool copied =
                pixels && SUCCEEDED(converted->CopyPixels(nullptr, stride, stride * UINT(height), pixels));
            release(converted);
            if (!copied) {
                free(pixels);
                return false;
            }
            // out is filled only once everything has succeeded and takes over the buffer; its
            // destructor calls free, hence malloc above.
            out.width = width;
            out.height = height;
            out.bgra = pixels;
            return true;
        }

    private:
        bool makeFactory() { return SUCCEEDED(WICCreateImagingFactory_Proxy(WINCODEC_SDK_VERSION, &factory)); }
        bool takeFrame() { return SUCCEEDED(decoder->GetFrame(0, &frame)); }

        IWICImagingFactory* factory;
        IWICStream* stream;
        IWICBitmapDecoder* decoder;
        IWICBitmapFrameDecode* frame;
    };

    // Frees what an earlier decode left, so a Pixels can be reused without a leak and is empty
    // after any failure that follows.
    void empty(PictureCodec::Pixels& out)
    {
        free(out.bgra);
        out.bgra = nullptr;
        out.width = out.height = 0;
    }
}

PictureCodec::Pixels::~Pixels()
{
    free(bgra);
}

bool PictureCodec::decodeFile(const wchar_t* path, Pixels& out, bool onlyMisread)
{
    empty(out);
    Frame frame;
    return frame.openFile(path) && frame.decode(out, onlyMisread);
}

bool PictureCodec::decodeMemory(const void* bytes, uint32_t size, Pixels& out, bool onlyMisread)
{
    empty(out);
    // Released on return; the pixels in out are a separate copy, so the caller may then drop the
    // bytes.
    Frame frame;
    return frame.openMemory(bytes, size) && frame.decode(out, onlyMisread);
}

bool PictureCodec::getFileSize(const wchar_t* path, int& width, int& height)
{
    // Cleared first, because Frame::size leaves both alone on failure.
    width = height = 0;
    Frame frame;
    return frame.openFile(path) && frame.size(width, height);
}

bool PictureCodec::getMemorySize(const void* bytes, uint32_t size, int& width, int& height)
{
    width = height = 0;
    Frame frame;
    return frame.openMemory(bytes, size) && frame.size(width, height);
}
