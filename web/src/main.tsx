// The station's page: entry point.

import { render } from "preact";
import { App } from "./app";
import { Store } from "./store";
import "./style.css";

const store = new Store();
const root = document.getElementById("app");
if (root) {
  render(<App store={store} />, root);
  void store.start();
}
