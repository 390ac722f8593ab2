"""A newcomer signs in as a person would: the service's page covers the window,
they type the login and password it shows, allow access, and their recordings
appear; the token is kept for the next start, never written to the log."""

import stat

from driver import TestCase, main


class SignIn(TestCase):
    deadline = 120

    def demo_credentials(self, w):
        """The login and password the page shows after "Демо-вход: логин "."""
        labels = [n.name for n in w.find_all(role="label")]
        start = labels.index("Демо-вход: логин ")
        return labels[start + 1], labels[start + 3]

    def test_a_newcomer_types_the_shown_login_and_gets_the_list(self):
        w = self.start()
        login = w.wait_find(role="text", name="Логин", timeout=30)
        password = w.wait_find(role="password text", name="Пароль", timeout=5)
        name, secret = self.demo_credentials(w)
        self.assertNotIn("access_token", w.read_settings())

        w.tap_node(login)
        w.type(name)
        w.tap_node(password)
        w.type(secret)
        w.wait_for(lambda: w.find(role="text", name="Логин").text == name, timeout=5,
                   what="the login typed")
        self.screenshot_for_review(w, "sign-in-typed.png")
        w.tap_node(w.find(role="push button", name="Разрешить"))

        # The page goes and the account's recordings show.
        titles = [t["title"] for t in
                  w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]]
        w.wait_for(lambda: titles[0] in {t.text for t in w.texts() if 46 <= t.y < 396},
                   timeout=30, what="the first recording after signing in")
        w.wait_for(lambda: w.find(role="document web") is None, timeout=10,
                   what="the sign-in page gone")

        # The token is stored (owner-only) and the service takes it.
        settings = w.read_settings()
        token = settings.get("access_token")
        self.assertTrue(token and token != "***", settings)
        # Signed in, the program asked for the list once.
        asked = [r for r in w.requests(path_prefix="/method/audio.get") if token in r["query"]]
        self.assertEqual(len(asked), 1, asked)
        self.assertEqual(settings.get("user_id"), "1")
        mode = stat.S_IMODE((w.home / "settings.plist").stat().st_mode)
        self.assertEqual(mode, 0o600, oct(mode))
        answer = w.service_get("/method/audio.get", uid=1, access_token=token)
        self.assertIn("response", answer)
        self.assertFalse([line for line in w.log_lines()
                          if token in line or f"={secret}" in line])

        # The next start goes straight to the list: no page.
        w.stop_program()
        w.start_program()
        w.wait_for(lambda: titles[0] in {t.text for t in w.texts() if 46 <= t.y < 396},
                   timeout=20, what="the list at the next start")
        self.assertIsNone(w.find(role="document web"))


if __name__ == "__main__":
    main()
