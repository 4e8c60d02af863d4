"""Writes small seeded network model files, with stored tests computed in
float32 by numpy, and computes their forward pass for the tests.

A layer is ("dense", units, activation[, use_bias]), ("activation", name),
("dropout",), ("flatten",) or ("reshape",)."""
import base64
import json

import numpy as np

ACTIVATIONS = {
    "linear": lambda x: x,
    "relu": lambda x: np.maximum(x, np.float32(0)),
    "sigmoid": lambda x: np.float32(1) / (np.float32(1) + np.exp(-x)),
    "tanh": np.tanh,
}


class Network:
    """A model file's content and numpy's forward pass over it."""

    def __init__(self, n, layers, seed=0, weights=None):
        rng = np.random.default_rng(seed)
        self.n = n
        self.layers = []  # (kind, config, [kernel, bias])
        width = n
        for i, layer in enumerate(layers):
            kind = layer[0]
            name = f"{kind}_{i}"
            if kind == "dense":
                units, activation = layer[1], layer[2]
                use_bias = layer[3] if len(layer) > 3 else True
                if weights is not None and i in weights:
                    params = [np.asarray(w, np.float32) for w in weights[i]]
                else:
                    params = [rng.normal(0, 1 / np.sqrt(width), (width, units))
                              .astype(np.float32)]
                    if use_bias:
                        params.append(rng.normal(0, 0.5, units).astype(np.float32))
                config = {"name": name, "units": units,
                          "activation": activation, "use_bias": use_bias}
                self.layers.append(("Dense", config, params))
                width = units
            elif kind == "activation":
                self.layers.append(("Activation",
                                    {"name": name, "activation": layer[1]}, []))
            elif kind == "dropout":
                self.layers.append(("Dropout", {"name": name, "rate": 0.5}, []))
            elif kind == "flatten":
                self.layers.append(("Flatten", {"name": name}, []))
            elif kind == "reshape":
                self.layers.append(("Reshape",
                                    {"name": name, "target_shape": [width]}, []))
            else:
                raise ValueError(kind)

    def predict(self, x):
        a = np.asarray(x, np.float32)
        for kind, config, params in self.layers:
            if kind == "Dense":
                a = a @ params[0]
                if len(params) > 1:
                    a = a + params[1]
            if kind in ("Dense", "Activation"):
                a = ACTIVATIONS[config["activation"]](a).astype(np.float32)
        return float(a[0])

    def write(self, path, functional=False, encode_base64=False, tests=20,
              seed=1, tensor_input=True):
        rng = np.random.default_rng(seed)

        def data(array):
            array = np.asarray(array, "<f4").ravel()
            if encode_base64:
                return base64.b64encode(array.tobytes()).decode()
            return [float(v) for v in array]

        input_layer = {"class_name": "InputLayer",
                       "config": {"name": "input", "batch_input_shape": [None, self.n]}}
        layers = [input_layer]
        for kind, config, _ in self.layers:
            layers.append({"class_name": kind, "config": config})
        if functional:
            previous = None
            for layer in layers:
                layer["inbound_nodes"] = ([] if previous is None else
                                          [[[previous, 0, 0, {}]]])
                previous = layer["config"]["name"]
        stored = []
        for _ in range(tests):
            x = rng.uniform(0, 1, self.n).astype(np.float32)
            stored.append({
                "inputs": [{"shape": [1, 1, 1, 1, self.n], "values": data(x)}],
                "outputs": [{"shape": [1, 1, 1, 1, 1],
                             "values": [self.predict(x)]}]})
        model = {
            "architecture": {
                "class_name": "Functional" if functional else "Sequential",
                "config": {"name": "model", "layers": layers}},
            "input_shapes": [[1, 1, 1, 1, self.n] if tensor_input else [self.n]],
            "output_shapes": [[1, 1, 1, 1, 1]],
            "trainable_params": {
                config["name"]: {"weights": [data(p) for p in params]}
                for kind, config, params in self.layers if kind == "Dense"},
            "tests": stored,
        }
        with open(path, "w") as f:
            json.dump(model, f)
        return path


# The fixtures of the tests: name -> (layers, write options).
FIXTURES = {
    "dense": ([("dense", 5, "relu"), ("dense", 3, "tanh"), ("dense", 1, "linear")], {}),
    "activation_dropout": ([("dense", 4, "linear"), ("activation", "sigmoid"),
                            ("dropout",), ("dense", 1, "linear", False)], {}),
    "functional": ([("flatten",), ("dense", 6, "relu"), ("reshape",),
                    ("dense", 1, "sigmoid")], {"functional": True}),
    "base64": ([("dense", 5, "tanh"), ("dense", 1, "linear")],
               {"encode_base64": True, "tensor_input": False}),
}
