// What vprint-ipp does with requests that must not print: unknown
// printers, malformed or oversized requests, documents that are broken or
// not what they claim, administration without a password; and what a
// client may do with its job: cancel it while it waits in the suite's
// queue. The printers follow the printer list as it changes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/ipp_sandbox.hpp"

namespace vprint::test {
namespace {

// Checks how vprint-ipp answers requests that must not print: unknown queues, malformed or
// oversized bodies, broken or mislabelled documents, and administration without credentials. It
// also checks that a client can cancel a job still waiting in the suite's queue, and that printers
// appear and disappear as the printer list is rewritten. Most tests send ipptool test files built
// by Request through the fixture's Ipp helper. The rest post raw bytes with PostRaw, using wire
// attributes built by Attr. After each test the server must still answer, and the spool and the
// emulator's received jobs are checked.
constexpr char kAddress[] = "127.0.0.83";
constexpr char kSilent[] = "127.0.0.84";  // no printer answers there: jobs stay queued

// One IPP request line set in ipptool's syntax, as a test file.
std::string Request(const std::string& operation, const std::string& operationAttrs,
                    const std::string& expect, const std::string& extra = "") {
  // The operation name serves as both the test's NAME and its OPERATION. ipptool fills in $uri
  // from the URI the sandbox puts on its command line. extra goes after the operation attributes,
  // which is where a FILE directive belongs.
  return "{ NAME \"" + operation + "\" OPERATION " + operation +
         " GROUP operation-attributes-tag\n"
         "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
         "ATTR uri printer-uri $uri ATTR name requesting-user-name ann\n" +
         operationAttrs + "\n" + extra + "\n" + expect + " }\n";
}

// Sends bytes to the server as one HTTP POST of an IPP request and returns
// what came back ("" when the connection failed).
std::string PostRaw(int port, const std::string& path, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  // "Connection: close" makes the server end the stream after answering, so the read loop below
  // stops at EOF with the whole answer.
  const std::string request = "POST " + path +
                              " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/ipp\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  if (write(fd, request.data(), request.size()) < 0) {
    close(fd);
    return "";
  }
  std::string answer;
  char buffer[4096];
  // Appends every chunk until read returns 0 (EOF) or an error.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

// An IPP attribute in the wire format.
std::string Attr(char tag, const std::string& name, const std::string& value) {
  // Lengths are two bytes, big-endian. For example, 60000 becomes the bytes 0xEA 0x60.
  auto u16 = [](size_t n) {
    return std::string{static_cast<char>(n >> 8 & 0xff), static_cast<char>(n & 0xff)};
  };
  // Layout: the one-byte value tag, the name length, the name, the value length, then the value.
  return std::string(1, tag) + u16(name.size()) + name + u16(value.size()) + value;
}

class IppRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Run({"sh", "-c", "command -v ipptool && command -v gs"}).status != 0)
      GTEST_SKIP() << "ipptool or gs is missing (scripts/deps.sh installs cups-ipp-utils and ghostscript)";
    ipp_.WriteQueues({{"laser", "laser.ppd"}});
    const std::string why = ipp_.Start("laser");
    ASSERT_TRUE(why.empty()) << why;
  }

  RunResult Ipp(const std::string& test, const std::string& queue = "laser") {
    WriteFile(dir_ / "r.test", test);
    // ipptool runs inside dir_, so relative FILE names in the test resolve against the files the
    // tests write there.
    return ipp_.Ipp({"-tv", dir_ / "r.test"}, queue, dir_.path());
  }

  bool Serving() {
    // The server counts as serving only if its process is alive and the "laser" queue still
    // answers Get-Printer-Attributes successfully.
    return ipp_.Running() && Ipp(Request("Get-Printer-Attributes", "", "STATUS successful-ok")).status == 0;
  }

  bool SpoolEmpty(const std::string& queue = "laser") { return ipp_.box().SpoolEmpty(queue); }

  TempDir dir_;
  // The emulator answers at kAddress, with 23685 as its status port and 23686 as its data port.
  IppSandbox ipp_{kAddress, 23685, 23686};
};

TEST_F(IppRequestsTest, UnknownPrintersMalformedAndHugeRequestsGetAnErrorAndTheServerGoesOn) {
  // Exit status 0 means ipptool saw the expected not-found status, so the failure is the one the
  // test wants.
  EXPECT_EQ(Ipp(Request("Get-Printer-Attributes", "", "STATUS client-error-not-found"), "nosuch").status, 0);
  // The test file itself serves as the document. Only the not-found status is checked.
  EXPECT_EQ(Ipp(Request("Print-Job", "ATTR mimeMediaType document-format text/plain",
                        "STATUS client-error-not-found", "FILE r.test"),
                "nosuch")
                .status,
            0);

  // The bodies are plain text, a short binary request and 100000 bytes of one value.
  for (const std::string& body :
       {std::string("garbage"), std::string("\x02\x00\x00\x02\x00\x00\x00\x01\x01\x47\xff\xff", 12),
        std::string(100000, '\x01')}) {
    const std::string answer = PostRaw(ipp_.port(), "/ipp/print/laser", body);
    // The server may refuse at the HTTP level (400) or answer 200 with an IPP error inside. Either
    // way, no 5xx server error may appear.
    EXPECT_TRUE(Has(answer, "HTTP/1.1 400") || Has(answer, "HTTP/1.1 200")) << answer.substr(0, 200);
    EXPECT_FALSE(Has(answer, "HTTP/1.1 5")) << answer.substr(0, 200);
  }
  // A Print-Job whose job name is far longer than a name may be.
  std::string huge = std::string("\x02\x00\x00\x02\x00\x00\x00\x07\x01", 9) +
                     Attr('\x47', "attributes-charset", "utf-8") +
                     Attr('\x48', "attributes-natural-language", "en") +
                     Attr('\x45', "printer-uri", "ipp://localhost/ipp/print/laser") +
                     Attr('\x42', "job-name", std::string(60000, 'n')) + "\x03" + "%!PS\nshowpage\n";
  const std::string answer = PostRaw(ipp_.port(), "/ipp/print/laser", huge);
  ASSERT_GT(answer.find("\r\n\r\n"), 0u);
  // The IPP response starts just after the blank line that ends the HTTP headers.
  const size_t body = answer.find("\r\n\r\n") + 4;
  ASSERT_GT(answer.size(), body + 4) << answer;
  // The byte at offset 2 is the high byte of the IPP status code, after the two version bytes.
  // Values of 0x04 and above are error classes.
  EXPECT_GE(static_cast<unsigned char>(answer[body + 2]), 0x04) << "an error status (client-error-...)";
  EXPECT_TRUE(Serving());
  EXPECT_TRUE(SpoolEmpty());
  EXPECT_TRUE(ipp_.ReceivedJobs().empty());
}

TEST_F(IppRequestsTest, BrokenOrMislabelledDocumentsAbortTheJobAndQueueNothing) {
  WriteFile(dir_ / "broken.pdf",
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\ntrailer << /Root 1 0 R >>\n");
  WriteFile(dir_ / "text.jpg", "this is not a JPEG image\n");
  // REPEAT-NO-MATCH repeats Get-Job-Attributes until job-state is above 6, which means a terminal
  // state, for at most 600 rounds. The second EXPECT then requires 8, aborted, rather than
  // cancelled or completed.
  const std::string wait =
      "{ NAME \"wait\" OPERATION Get-Job-Attributes GROUP operation-attributes-tag\n"
      "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
      "ATTR uri printer-uri $uri ATTR integer job-id $job-id ATTR name requesting-user-name ann\n"
      "STATUS successful-ok EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 600\n"
      "EXPECT job-state WITH-VALUE 8 DISPLAY job-state-message }\n";
  for (const auto& [file, format] :
       {std::pair<std::string, std::string>{"broken.pdf", "application/pdf"}, {"text.jpg", "image/jpeg"}}) {
    // Joining the two blocks in one file lets the wait block use the $job-id captured by
    // Print-Job's EXPECT.
    const RunResult run = Ipp(Request("Print-Job", "ATTR mimeMediaType document-format " + format,
                                      "STATUS successful-ok EXPECT job-id", "FILE " + file) +
                              wait);
    EXPECT_EQ(run.status, 0) << file << "\n" << run.out;
  }
  // A format no printer takes: the server takes the job and ends it.
  const RunResult unknown =
      Ipp(Request("Print-Job", "ATTR mimeMediaType document-format application/x-unknown",
                  "STATUS successful-ok EXPECT job-id", "FILE text.jpg") +
          wait);
  // The job must be accepted first and only then aborted, just like the broken documents.
  EXPECT_EQ(unknown.status, 0) << unknown.out;
  EXPECT_TRUE(SpoolEmpty());
  EXPECT_TRUE(ipp_.ReceivedJobs().empty());
  EXPECT_TRUE(Serving());
}

TEST_F(IppRequestsTest, AdministrationWithoutAPasswordIsRefused) {
  for (const char* operation : {"Pause-Printer", "Resume-Printer", "Set-Printer-Attributes"}) {
    // Each administrative operation is sent without credentials, so only the not-authenticated
    // status is acceptable.
    const RunResult run = Ipp(Request(operation, "", "STATUS client-error-not-authenticated"));
    EXPECT_TRUE(Has(run.out, "client-error-not-authenticated")) << operation << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "status-code = successful-ok")) << operation << "\n" << run.out;
  }
  // printer-state 3 is idle. A Pause-Printer that took effect would have changed it.
  const RunResult state =
      Ipp(Request("Get-Printer-Attributes", "", "STATUS successful-ok EXPECT printer-state WITH-VALUE 3"));
  EXPECT_EQ(state.status, 0) << "still idle, not paused\n" << state.out;
  EXPECT_TRUE(Serving());
}

TEST_F(IppRequestsTest, ACancelledJobLeavesTheSuitesQueue) {
  // A second queue whose printer never answers: its jobs wait in the queue.
  ipp_.WriteQueues({{"laser", "laser.ppd"}, {"quiet", "laser.ppd", kSilent}});
  // The server picks up the rewritten printer list on its own. The test waits until "quiet"
  // answers before sending it a job.
  ASSERT_TRUE(WaitFor([&] {
    return Ipp(Request("Get-Printer-Attributes", "", "STATUS successful-ok"), "quiet").status == 0;
  }));
  WriteFile(dir_ / "page.ps", "%!PS\nshowpage\n");
  // The file holds three blocks. The first prints. The second polls until the job-state-message
  // shows the job was handed to the suite's queue. The third cancels the job by the same $job-id.
  const RunResult printed =
      Ipp(Request("Print-Job", "ATTR mimeMediaType document-format application/postscript",
                  "STATUS successful-ok EXPECT job-id", "FILE page.ps") +
              "{ NAME \"queued\" OPERATION Get-Job-Attributes GROUP operation-attributes-tag\n"
              "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
              "ATTR uri printer-uri $uri ATTR integer job-id $job-id ATTR name requesting-user-name ann\n"
              "STATUS successful-ok EXPECT job-state-message WITH-VALUE \"/queued as/\" REPEAT-NO-MATCH "
              "REPEAT-LIMIT 300 }\n" +
              "{ NAME \"cancel\" OPERATION Cancel-Job GROUP operation-attributes-tag\n"
              "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
              "ATTR uri printer-uri $uri ATTR integer job-id $job-id ATTR name requesting-user-name ann\n"
              "STATUS successful-ok }\n",
          "quiet");
  ASSERT_EQ(printed.status, 0) << printed.out;
  // The job stays queued because no printer answers at kSilent. The spool can therefore only empty
  // if the cancel reached the suite.
  EXPECT_TRUE(WaitFor([&] { return SpoolEmpty("quiet"); })) << "the suite's job is removed";
  EXPECT_TRUE(Serving());
}

TEST_F(IppRequestsTest, PrintersFollowThePrinterList) {
  // The added queue may take up to 60 seconds to appear, longer than WaitFor's default.
  ipp_.WriteQueues({{"laser", "laser.ppd"}, {"second", "mono300.ppd"}});
  EXPECT_TRUE(WaitFor(
      [&] {
        return Ipp(Request("Get-Printer-Attributes", "", "STATUS successful-ok"), "second").status == 0;
      },
      std::chrono::seconds(60)));
  // Dropping "laser" from the list must make the default queue answer not-found.
  ipp_.WriteQueues({{"second", "mono300.ppd"}});
  EXPECT_TRUE(WaitFor(
      [&] { return Ipp(Request("Get-Printer-Attributes", "", "STATUS client-error-not-found")).status == 0; },
      std::chrono::seconds(60)));
  // The model name shows that "second" is served from mono300.ppd and not from laser's PPD.
  const RunResult model =
      Ipp(Request("Get-Printer-Attributes", "",
                  "STATUS successful-ok EXPECT printer-make-and-model WITH-VALUE \"Vantra Desk 20 PS\""),
          "second");
  EXPECT_EQ(model.status, 0) << model.out;
}

}  // namespace
}  // namespace vprint::test
