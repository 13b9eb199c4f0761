// The audio renderer: construction, routing, the stereo and expansion paths'
// buffer rules and log lines, boost, and the sound actions.
#include "audio_test_support.h"
#include "support/TestMessages.h"
#include "decoder_fixtures.h"

#include "core/Assert.h"

#include <cstring>

TEST(AudioRendererConstruction, WithoutAnOutputDeviceEndsWithTheBassMessage)
{
    ScopedWorkingDirectory directory;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DeckLinkCapture capture(bmdModeHD720p5994, false);
    EXPECT_THROW(AudioRenderer renderer(capture, testMessages().showMessage()), RTAssertException);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("Runtime assertion failed in AudioRenderer.cpp on line "));
    EXPECT_NE(std::string::npos, report.find("# Check: BASS_Init(-1, 48000, 0, 0, NULL) == TRUE\n"
                                             "# Message: Failed to initialize BASS audio library\n"));
    EXPECT_EQ(nullptr, capture.audioListener.load());
}

TEST_F(RendererTest, ConstructionShowsTheVolumeFirstAndRegisters)
{
    EXPECT_EQ(std::vector<std::string>{"Volume: 75%"}, messages());
    EXPECT_EQ(7500, bassGlobalStreamVolume());
    EXPECT_EQ(renderer.get(), capture->audioListener.load());
    EXPECT_EQ(1.0f, renderer->boost());
    for (HSTREAM stream : {renderer->basicStream(), renderer->expandedStream(), renderer->surroundStream()})
        EXPECT_EQ(0u, queuedBytes(stream));
}

// Which stream a packet reaches for each setting of the three switches and
// each kind of content. DD decoding takes every packet; DTS decoding only
// packets that carry DTS; expansion decides between the two PCM streams.
TEST_F(RendererTest, RoutingOfAPacketBySwitchesAndContent)
{
    enum Content { PCM, DTS, AC3 };
    enum Reaches { NO, YES, ANY };
    struct Case {
        bool dd, dts, expand;
        Content content;
        Reaches basic, expanded, surround;
        bool dtsFound;
    } cases[] = {
        {false, false, false, PCM, YES, NO, NO, false},
        {false, false, true, PCM, NO, YES, NO, false},
        {false, true, false, PCM, YES, NO, NO, false},
        {false, true, true, PCM, NO, YES, NO, false},
        {false, false, false, DTS, YES, NO, NO, false},  // DTS off: the bitstream plays as PCM
        {false, true, false, DTS, NO, NO, YES, true},
        {false, true, true, DTS, NO, NO, YES, false},  // the same stream goes on
        {true, false, false, AC3, NO, NO, YES, false},
        {true, false, true, AC3, NO, NO, YES, false},
        {true, true, true, AC3, NO, NO, YES, false},
        {true, true, false, DTS, NO, NO, ANY, false},  // DD first: the DTS decoder is never reached
        {true, false, false, PCM, NO, NO, ANY, false},
    };
    // Each content goes on from case to case, as a card would deliver it.
    std::string streams[3];
    for (int i = 0; i < 48000; ++i) {
        short sample = (short)(8000 * ((i / 40) % 2 ? 1 : -1));
        streams[PCM].append((const char*)&sample, 2);
        streams[PCM].append((const char*)&sample, 2);
    }
    streams[DTS] = loadFixture("dts_1411200_51_iec.s16le");
    streams[AC3] = loadFixture("ac3_448k_51_iec.s16le");
    size_t offsets[3] = {0, 0, 0};
    bool dd = false, dts = false, expand = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dd " << c.dd << ", dts " << c.dts << ", expand " << c.expand
                                        << ", content " << c.content);
        if (c.dd != dd) {
            renderer->toggleDDDecoding();
            dd = c.dd;
        }
        if (c.dts != dts) {
            renderer->toggleDTSDecoding();
            dts = c.dts;
        }
        if (c.expand != expand) {
            renderer->toggleExpandStereo();
            expand = c.expand;
        }
        const std::string& stream = streams[c.content];
        size_t& offset = offsets[c.content];

        unsigned before[3], after[3];
        HSTREAM outputs[3] = {renderer->basicStream(), renderer->expandedStream(), renderer->surroundStream()};
        for (int s = 0; s < 3; ++s)
            before[s] = queuedBytes(outputs[s]);
        std::string log;
        {
            CapturedStdout output;
            // Ten packets at the 59.94 Hz cadence.
            for (int p = 0; p < 10; ++p) {
                int frames = p % 5 == 1 ? 800 : 801;
                std::vector<short> packet(frames * 2);
                std::memcpy(packet.data(), stream.data() + offset, frames * 4);
                offset += frames * 4;
                renderer->audioArrived(frames, packet.data());
            }
            log = output.text();
        }
        for (int s = 0; s < 3; ++s)
            after[s] = queuedBytes(outputs[s]);

        Reaches expected[3] = {c.basic, c.expanded, c.surround};
        const char* names[3] = {"basic", "expanded", "5.1"};
        for (int s = 0; s < 3; ++s) {
            if (expected[s] != ANY) {
                EXPECT_EQ(expected[s] == YES, after[s] > before[s]) << names[s] << " stream";
            }
        }
        EXPECT_EQ(c.dtsFound, log.find("# New DTS data stream found at pos ") != std::string::npos) << log;

        // Each stream starts the next case empty.
        for (HSTREAM s : outputs)
            takeAllFrames(s);
    }
}

// The stereo path at the edges of its limits: below 6000 bytes buffered a
// 2000-byte block of silence goes first; above 14000 the packet loses its last
// quarter, down to a multiple of 4 frames.
TEST_F(RendererTest, StereoPathBufferRulesAndLogLines)
{
    struct Case {
        unsigned buffered;
        int packetFrames;
        unsigned pushedBytes;  // of the packet
        const char* log;
    } cases[] = {
        {5999, 801, 3204,
         "---------- TIME\nAUDIO BUFFER UNDERRUN: 5999 < (7000 * 2)\n         NOW BUFFERED: 7999\n"},
        {0, 801, 3204, "---------- TIME\nAUDIO BUFFER UNDERRUN: 0 < (7000 * 2)\n         NOW BUFFERED: 2000\n"},
        {6000, 801, 3204, ""},
        {13000, 801, 3204, ""},
        {14000, 801, 3204, ""},
        {14001, 801, 2400,
         "---------- TIME\nAUDIO BUFFER OVERRUN: 14001 > (AUDIO_BUF_OVERRUN_LIMIT * 2)\n"},
        {14001, 1000, 2992,
         "---------- TIME\nAUDIO BUFFER OVERRUN: 14001 > (AUDIO_BUF_OVERRUN_LIMIT * 2)\n"},
        {20000, 800, 2400,
         "---------- TIME\nAUDIO BUFFER OVERRUN: 20000 > (AUDIO_BUF_OVERRUN_LIMIT * 2)\n"},
    };
    HSTREAM basic = renderer->basicStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffered << " bytes buffered, packet of " << c.packetFrames);
        takeAllFrames(basic);
        queueZeroBytes(basic, c.buffered);
        ASSERT_EQ(c.buffered, queuedBytes(basic));
        std::vector<short> packet = stereoPacket(c.packetFrames, 1, 2);
        std::string log;
        {
            CapturedStdout output;
            renderer->audioArrived(c.packetFrames, packet.data());
            log = output.text();
        }
        unsigned silence = c.buffered < 6000 ? 2000 : 0;
        EXPECT_EQ(c.buffered + silence + c.pushedBytes, queuedBytes(basic));
        EXPECT_EQ(c.log, withoutTimestamps(log));
        // The odd-sized fill leaves no partial frame behind for the next case.
        queueZeroBytes(basic, (4 - queuedBytes(basic) % 4) % 4);
    }
}

TEST_F(RendererTest, ShortenedStereoPacketKeepsItsFirstFrames)
{
    HSTREAM basic = renderer->basicStream();
    queueZeroBytes(basic, 14004);
    std::vector<short> packet;
    for (int i = 0; i < 801; ++i)
        packet.insert(packet.end(), {(short)i, (short)-i});
    {
        CapturedStdout output;
        renderer->audioArrived(801, packet.data());
    }
    std::vector<std::vector<int>> frames = takeAllFrames(basic);
    ASSERT_EQ(3501u + 600u, frames.size());
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ((std::vector<int>{i, -i, 0, 0, 0, 0}), frames[3501 + i]) << "frame " << i;
}

TEST_F(RendererTest, RefusedStereoPushWritesOneLineNamingTheError)
{
    struct Case {
        int code;
        const char* line;
    } cases[] = {
        {BASS_ERROR_MEM, "Failed to push audio data to stream: BASS_ERROR_MEM.\n"},
        {BASS_ERROR_HANDLE, "Failed to push audio data to stream: BASS_ERROR_HANDLE\n"},
        {BASS_ERROR_ILLPARAM, "Failed to push audio data to stream: BASS_ERROR_ILLPARAM\n"},
        {BASS_ERROR_NOTAVAIL, "Failed to push audio data to stream: BASS_ERROR_NOTAVAIL\n"},
        {BASS_ERROR_ENDED, "Failed to push audio data to stream: BASS_ERROR_ENDED\n"},
        {BASS_ERROR_FORMAT, ""},
        {-1, ""},
    };
    queueZeroBytes(renderer->basicStream(), 8000);  // no underrun block in the way
    std::vector<short> packet = stereoPacket(801, 5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string log;
        bassRefusePushes(c.code);
        {
            CapturedStdout output;
            renderer->audioArrived(801, packet.data());
            log = output.text();
        }
        bassRefusePushes(BASS_OK);
        EXPECT_EQ(c.line, log);
        EXPECT_EQ(8000u, queuedBytes(renderer->basicStream()));  // the packet is lost
    }
}

// The expansion path: underrun below 12000 bytes (a 4000-byte block), packets
// shortened above 28000 bytes without a log line, down to a multiple of 8 frames.
TEST_F(RendererTest, ExpansionBufferRulesAndLogLines)
{
    renderer->toggleExpandStereo();
    struct Case {
        unsigned buffered;
        int packetFrames;
        unsigned pushedBytes;
        const char* log;
    } cases[] = {
        {11999, 801, 6408,
         "---------- TIME\nAUDIO BUFFER UNDERRUN: 11999 < (7000 * 4)\n         NOW BUFFERED: 15999\n"},
        {12000, 801, 6408, ""},
        {28000, 801, 6408, ""},
        {28001, 801, 4800, ""},
        {28001, 1000, 5952, ""},
        {28001, 1920, 11520, ""},
    };
    HSTREAM expanded = renderer->expandedStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffered << " bytes buffered, packet of " << c.packetFrames);
        takeAllFrames(expanded);
        queueZeroBytes(expanded, c.buffered);
        std::vector<short> packet = stereoPacket(c.packetFrames, 3, 4);
        std::string log;
        {
            CapturedStdout output;
            renderer->audioArrived(c.packetFrames, packet.data());
            log = output.text();
        }
        unsigned silence = c.buffered < 12000 ? 4000 : 0;
        EXPECT_EQ(c.buffered + silence + c.pushedBytes, queuedBytes(expanded));
        EXPECT_EQ(c.log, withoutTimestamps(log));
        queueZeroBytes(expanded, (8 - queuedBytes(expanded) % 8) % 8);
        EXPECT_EQ(0u, queuedBytes(renderer->basicStream()));
    }
}

TEST_F(RendererTest, ExpansionRepeatsTheFrontPairOnTheRearPair)
{
    renderer->toggleExpandStereo();
    HSTREAM expanded = renderer->expandedStream();
    queueZeroBytes(expanded, 12000);  // 1500 frames: no underrun block
    short packet[] = {100, -200, 300, -400};
    renderer->audioArrived(2, packet);
    std::vector<std::vector<int>> frames = takeAllFrames(expanded);
    ASSERT_EQ(1502u, frames.size());
    // 5.1 slots: front left, front right, centre, LFE, rear left, rear right.
    EXPECT_EQ((std::vector<int>{100, -200, 0, 0, 100, -200}), frames[1500]);
    EXPECT_EQ((std::vector<int>{300, -400, 0, 0, 300, -400}), frames[1501]);
}

// A packet beyond the buffer's 1920 frames goes through in pieces, in order,
// instead of being written past the buffer's end.
TEST_F(RendererTest, ExpansionOfAPacketLargerThanItsBuffer)
{
    renderer->toggleExpandStereo();
    HSTREAM expanded = renderer->expandedStream();
    queueZeroBytes(expanded, 12000);
    std::vector<short> packet;
    for (int i = 0; i < 3000; ++i)
        packet.insert(packet.end(), {(short)i, (short)(i / 2)});
    renderer->audioArrived(3000, packet.data());
    std::vector<std::vector<int>> frames = takeAllFrames(expanded);
    ASSERT_EQ(1500u + 3000u, frames.size());  // 12000 + 15360 bytes stays under 28000
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ((std::vector<int>{i, i / 2, 0, 0, i, i / 2}), frames[1500 + i]) << "frame " << i;
}

TEST_F(RendererTest, RefusedExpandedPushIsARuntimeAssertion)
{
    renderer->toggleExpandStereo();
    queueZeroBytes(renderer->expandedStream(), 12000);
    std::vector<short> packet = stereoPacket(801, 1, 1);
    bassRefusePushes(BASS_ERROR_HANDLE);
    EXPECT_THROW(renderer->audioArrived(801, packet.data()), RTAssertException);
    bassRefusePushes(BASS_OK);
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("Runtime assertion failed in SurroundExpansion.cpp on line "));
    EXPECT_NE(std::string::npos, report.find("# Check: BASS_StreamPutData(exStream, exBuffer, samples * 2 * 4) != -1\n"
                                             "# Message: Failed to forward expanded audio to BASS\n"));
}

// Boost multiplies the samples of both PCM paths and clips at the 16-bit
// range (a wrapped product would turn a loud sample into a wrong one).
TEST_F(RendererTest, BoostClipsInTheStereoAndExpansionPaths)
{
    renderer->boostAudioLevels(-1);
    EXPECT_EQ("Boosting audio levels by factor: 1 -- may cause clipping", lastMessage());
    EXPECT_EQ(1.0f, renderer->boost());
    renderer->boostAudioLevels(1);
    renderer->boostAudioLevels(1);
    EXPECT_EQ("Boosting audio levels by factor: 3 -- may cause clipping", lastMessage());
    EXPECT_EQ(3.0f, renderer->boost());

    short packet[] = {20000, -20000, 1000, -1000, 10922, -10923};
    const std::vector<int> expected[] = {{32767, -32768}, {3000, -3000}, {32766, -32768}};

    queueZeroBytes(renderer->basicStream(), 6000);
    short stereo[6];
    std::memcpy(stereo, packet, sizeof stereo);
    renderer->audioArrived(3, stereo);
    EXPECT_EQ(32767, stereo[0]);  // boosted in place
    std::vector<std::vector<int>> frames = takeAllFrames(renderer->basicStream());
    ASSERT_EQ(1503u, frames.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((std::vector<int>{expected[i][0], expected[i][1], 0, 0, 0, 0}), frames[1500 + i]);

    renderer->toggleExpandStereo();
    queueZeroBytes(renderer->expandedStream(), 12000);
    std::memcpy(stereo, packet, sizeof stereo);
    renderer->audioArrived(3, stereo);
    frames = takeAllFrames(renderer->expandedStream());
    ASSERT_EQ(1503u, frames.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((std::vector<int>{expected[i][0], expected[i][1], 0, 0, expected[i][0], expected[i][1]}),
                  frames[1500 + i]);
}

TEST_F(RendererTest, VolumeAndSoundAgainstTheGlobalVolume)
{
    struct Step {
        const char* action;
        double delta;
        const char* message;
        int globalVolume;
    } steps[] = {
        {"volume", 0.3, "Volume: 100%", 10000},
        {"volume", -0.25, "Volume: 75%", 7500},
        {"sound", 0, "Sound disabled", 0},
        {"sound", 0, "Sound enabled", 7500},
        {"sound", 0, "Sound disabled", 0},
        {"volume", 0.0, "Volume: 75%", 7500},  // a volume change turns the sound back on
        {"sound", 0, "Sound disabled", 0},     // so the next toggle turns it off
        {"sound", 0, "Sound enabled", 7500},
        {"volume", -0.05, "Volume: 70%", 7000},
        {"volume", -2.0, "Volume: 0%", 0},
        {"sound", 0, "Sound disabled", 0},  // the sound was on at volume 0
        {"sound", 0, "Sound enabled", 0},
        {"volume", 0.5, "Volume: 50%", 5000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.action << " " << step.delta << " -> " << step.message);
        if (std::strcmp(step.action, "sound") == 0)
            renderer->toggleSound();
        else
            renderer->adjustVolume(step.delta);
        EXPECT_EQ(step.message, lastMessage());
        EXPECT_EQ(step.globalVolume, bassGlobalStreamVolume());
    }
}

TEST_F(RendererTest, SwitchMessages)
{
    renderer->toggleExpandStereo();
    EXPECT_EQ("Stereo -> Surround sound expansion: enabled", lastMessage());
    renderer->toggleExpandStereo();
    EXPECT_EQ("Stereo -> Surround sound expansion: disabled", lastMessage());
    renderer->toggleDTSDecoding();
    EXPECT_EQ("DTS decoding enabled", lastMessage());
    renderer->toggleDTSDecoding();
    EXPECT_EQ("DTS decoding disabled", lastMessage());
    renderer->toggleDDDecoding();
    EXPECT_EQ("DD decoding enabled", lastMessage());
    renderer->toggleDDDecoding();
    EXPECT_EQ("DD decoding disabled", lastMessage());
    EXPECT_EQ(7u, messages().size());
}

// Each stream's underrun pushes its own full block: 2000 bytes on the basic
// stream, 6000 on the 5.1 float stream, with the channel count in the line.
TEST_F(RendererTest, UnderrunBlocksOfTheBasicAndThe51Stream)
{
    std::vector<short> packet = stereoPacket(801, 1, 1);
    std::string log;
    {
        CapturedStdout output;
        renderer->audioArrived(801, packet.data());
        renderer->checkUnderrun51();
        log = output.text();
    }
    EXPECT_EQ("---------- TIME\nAUDIO BUFFER UNDERRUN: 0 < (7000 * 2)\n         NOW BUFFERED: 2000\n"
              "---------- TIME\nAUDIO BUFFER UNDERRUN: 0 < (7000 * 6)\n         NOW BUFFERED: 6000\n",
              withoutTimestamps(log));
    EXPECT_EQ(2000u + 3204u, queuedBytes(renderer->basicStream()));
    EXPECT_EQ(6000u, queuedBytes(renderer->surroundStream()));
    std::vector<float> block(256 * 6, 0.5f);
    EXPECT_TRUE(renderer->push51(block.data(), 6144));
    EXPECT_EQ(12144u, queuedBytes(renderer->surroundStream()));
    bassRefusePushes(BASS_ERROR_HANDLE);
    EXPECT_FALSE(renderer->push51(block.data(), 6144));
    // A full queue loses the block but is no failure of the stream.
    bassRefusePushes(BASS_ERROR_MEM);
    EXPECT_TRUE(renderer->push51(block.data(), 6144));
}

// Switching expansion on leaves what the basic stream holds to play out; the
// next packets go to the expanded stream only.
TEST_F(RendererTest, ExpansionSwitchedOnWhileTheBasicStreamHoldsData)
{
    std::vector<short> packet = stereoPacket(801, 9, 9);
    queueZeroBytes(renderer->basicStream(), 8000);
    renderer->audioArrived(801, packet.data());
    EXPECT_EQ(8000u + 3204u, queuedBytes(renderer->basicStream()));
    renderer->toggleExpandStereo();
    queueZeroBytes(renderer->expandedStream(), 12000);
    renderer->audioArrived(801, packet.data());
    renderer->audioArrived(801, packet.data());
    EXPECT_EQ(8000u + 3204u, queuedBytes(renderer->basicStream()));
    EXPECT_EQ(12000u + 2 * 6408u, queuedBytes(renderer->expandedStream()));
}
